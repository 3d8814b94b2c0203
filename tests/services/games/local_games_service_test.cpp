/*
 * Runs LocalGamesService against real SQLite files in temporary folders. Reports change the state
 * in memory at once and reach the file in the background, while completions and unlock notices go
 * through the main-thread queue, so tests call flush() before relying on the file and drain()
 * before relying on a callback. Many tests then open another service on the same path to see what
 * was really stored. The fault tests lock, fill or write-protect the store and expect one error
 * line when it fails, one info line when it recovers, and no lost report.
 */
#include "services/games/local_games_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

#include "engine/core/log.h"
#include "engine/sqlite/database.h"
#include "tests/support/fault_fs.h"
#include "tests/support/temp_folder.h"

namespace services::games {
namespace {

// Tests lean on these details: KILLS unlocks at 10 steps, so one percent is a tenth of a step, and
// it has no title, which shows up as an empty title in unlock notices.
GamesConfig small_config() {
  return parse_games_config(R"({
    "user_name": "Ada",
    "entries": [
      {"constant": "achievement_noob", "id": "NOOB", "kind": "standard", "title": "Noob"},
      {"constant": "achievement_kills", "id": "KILLS", "kind": "incremental", "steps_to_unlock": 10},
      {"constant": "leaderboard_best", "id": "BEST", "kind": "leaderboard", "title": "Best"}
    ]})",
                            "test");
}

// By value: achievements() hands out a fresh list on every call.
std::optional<AchievementView> find(const std::vector<AchievementView>& views,
                                    std::string_view id) {
  for (const auto& v : views)
    if (v.id == id) return v;
  return std::nullopt;
}

// Records the outcome of one completion.
struct Outcome {
  // Empty means that the completion has not run yet, which is different from having run with
  // false.
  std::optional<bool> value;
  Completion callback() {
    // The callback holds a pointer to this Outcome, so the object must stay in place until the
    // queue has been drained.
    return [this](bool ok) { value = ok; };
  }
};

using namespace std::chrono_literals;
// Used by the tests whose store is in trouble; short enough for several retries to fit into their
// 50 ms sleeps.
constexpr LocalGamesService::Options kQuick{1ms, 20ms, 200ms};
constexpr auto kWait = 10s;  // far longer than any healthy write takes

// Runs SQL on the file from the outside, as another program would.
void exec_on(const std::filesystem::path& file, const std::string& sql) {
  engine::sqlite::Error error;
  auto db = engine::sqlite::Database::open(file, 5s, error);
  // A failed ASSERT leaves only this helper, and the calling test carries on with its next line.
  ASSERT_TRUE(db) << error.message;
  ASSERT_TRUE(db->exec(sql, &error)) << error.message;
}

// Each test gets its own folder and queue. Services are locals of the test bodies, so they are
// destroyed before the queue and the folder they were given.
class LocalGamesServiceTest : public ::testing::Test {
 protected:
  std::filesystem::path store() const { return dir_ / "games.sqlite3"; }
  testing_support::TempFolder dir_;
  engine::MainThreadQueue queue_;
};

TEST_F(LocalGamesServiceTest, CompletionsRunOnlyWhenTheQueueIsDrained) {
  LocalGamesService games(store(), small_config(), queue_);
  Outcome auth, progress, inc, steps, score;
  games.authenticate(auth.callback());
  games.report_progress("NOOB", 100.0, progress.callback());
  games.increment("KILLS", 1, inc.callback());
  games.set_steps_at_least("KILLS", 2, steps.callback());
  games.report_score(5, "BEST", score.callback());
  // Nothing may have been called back from inside the five calls themselves; the outcomes arrive
  // with the drain below.
  for (auto* o : {&auth, &progress, &inc, &steps, &score}) EXPECT_FALSE(o->value.has_value());

  queue_.drain();
  for (auto* o : {&auth, &progress, &inc, &steps, &score}) EXPECT_EQ(o->value, true);
}

TEST_F(LocalGamesServiceTest, IncrementAndSetStepsAtLeastNeverLowerAndCapAtUnlock) {
  LocalGamesService games(store(), small_config(), queue_);
  struct Step {
    enum { Increment, AtLeast } op;
    int steps;
    int expected_steps;
    bool expected_unlocked;
  };
  // The rows build on each other, so their order matters. At least 2 leaves 3 alone, at least 7
  // raises it to 7, adding 0 is allowed and changes nothing, and 7 + 5 = 12 is capped at the 10
  // steps that unlock. Nothing lowers the count or locks it again afterwards.
  const Step script[] = {
      {Step::Increment, 3, 3, false},   {Step::AtLeast, 2, 3, false},
      {Step::AtLeast, 7, 7, false},     {Step::Increment, 0, 7, false},
      {Step::Increment, 5, 10, true},   {Step::AtLeast, 1, 10, true},
      {Step::Increment, 100, 10, true},
  };
  for (const auto& s : script) {
    if (s.op == Step::Increment)
      games.increment("KILLS", s.steps);
    else
      games.set_steps_at_least("KILLS", s.steps);
    // Read without a flush or drain: a report shows in achievements() as soon as the call returns.
    const auto view = find(games.achievements(), "KILLS");
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->steps, s.expected_steps) << "after " << s.steps;
    EXPECT_EQ(view->unlocked, s.expected_unlocked) << "after " << s.steps;
  }
  EXPECT_TRUE(find(games.achievements(), "KILLS")->unlocked_at.has_value());
}

TEST_F(LocalGamesServiceTest, ProgressUnlocksStandardOnlyAtHundred) {
  LocalGamesService games(store(), small_config(), queue_);
  games.report_progress("NOOB", 99.9);
  EXPECT_FALSE(find(games.achievements(), "NOOB")->unlocked);
  games.report_progress("NOOB", 100.0);
  const auto first = *find(games.achievements(), "NOOB");
  EXPECT_TRUE(first.unlocked);
  ASSERT_TRUE(first.unlocked_at.has_value());
  games.report_progress("NOOB", 100.0);
  EXPECT_EQ(find(games.achievements(), "NOOB")->unlocked_at, first.unlocked_at)
      << "a second unlock keeps the first time";

  // For an incremental achievement a percentage becomes steps: 50 percent of 10 is 5.
  games.report_progress("KILLS", 50.0);
  EXPECT_EQ(find(games.achievements(), "KILLS")->steps, 5);
}

TEST_F(LocalGamesServiceTest, UnknownIdsAndWrongKindsFailWithOneErrorLineEach) {
  LocalGamesService games(store(), small_config(), queue_);
  // Capturing starts after the service is built, so the count of six below covers the rejected
  // calls alone.
  engine::LogCapture log;
  Outcome a, b, c, d, e, f;
  games.report_progress("NOPE", 100.0, a.callback());
  games.increment("NOPE", 1, b.callback());
  games.set_steps_at_least("NOPE", 1, c.callback());
  games.report_score(1, "NOPE", d.callback());
  games.increment("NOOB", 1, e.callback());  // standard: cannot be incremented
  // A negative increment is refused outright, not treated as zero, and the steps stay at 0 as
  // checked at the end.
  games.increment("KILLS", -1, f.callback());
  queue_.drain();
  for (auto* o : {&a, &b, &c, &d, &e, &f}) EXPECT_EQ(o->value, false);
  EXPECT_EQ(log.lines().size(), 6u);
  for (const auto& line : log.lines()) EXPECT_EQ(line.level, engine::LogLevel::Error);
  EXPECT_EQ(find(games.achievements(), "KILLS")->steps, 0);
}

TEST_F(LocalGamesServiceTest, LeaderboardKeepsEachPlayersBestAcrossARestart) {
  {
    // No flush here: leaving the block destroys the service, and its destructor has to get the
    // pending reports into the file before the reopening below.
    LocalGamesService games(store(), small_config(), queue_);
    games.report_score(40, "BEST");
    games.report_score(90, "BEST");
    games.report_score(60, "BEST");
    games.increment("KILLS", 4);
    games.report_progress("NOOB", 100.0);
  }
  auto config = small_config();
  // Scores are kept per player name, so the new name adds a second row and leaves Ada's in place.
  config.user_name = "Bob";
  LocalGamesService reopened(store(), config, queue_);
  // Ada's best of 40, 90 and 60 is 90. Bob first ties with it and then reaches 120, which replaces
  // his own 90 and puts him first.
  reopened.report_score(90, "BEST");
  reopened.report_score(120, "BEST");
  const auto rows = reopened.leaderboard("BEST");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].player, "Bob");
  EXPECT_EQ(rows[0].score, 120);
  EXPECT_EQ(rows[0].rank, 1);
  EXPECT_EQ(rows[1].player, "Ada");
  EXPECT_EQ(rows[1].score, 90);
  EXPECT_EQ(rows[1].rank, 2);
  EXPECT_EQ(find(reopened.achievements(), "KILLS")->steps, 4);
  EXPECT_TRUE(find(reopened.achievements(), "NOOB")->unlocked);
}

TEST_F(LocalGamesServiceTest, ReportsBeforeSignInAreKept) {
  LocalGamesService games(store(), small_config(), queue_);
  games.increment("KILLS", 2);
  EXPECT_FALSE(games.is_signed_in());
  // A second activate() must do no harm, and authenticate() must accept an empty completion.
  // Neither may reset the 2 steps reported before.
  games.activate(ClientConfig{});
  games.activate(ClientConfig{});
  games.authenticate({});
  EXPECT_EQ(find(games.achievements(), "KILLS")->steps, 2);
}

TEST_F(LocalGamesServiceTest, UnopenableStoreLogsOnceAndWorksInMemory) {
  engine::LogCapture log;
  LocalGamesService games(dir_.path, small_config(), queue_, kQuick);  // a folder, not a file
  EXPECT_FALSE(games.is_persistent());
  EXPECT_EQ(log.lines().size(), 1u);
  Outcome done;
  games.increment("KILLS", 3, done.callback());
  queue_.drain();
  // The report counts as accepted although it is held in memory only.
  EXPECT_EQ(done.value, true);
  EXPECT_EQ(find(games.achievements(), "KILLS")->steps, 3);
}

TEST_F(LocalGamesServiceTest, TwoServicesOnOneFileLoseNoIncrementAndNoBetterScore) {
  // Two processes on one folder (the game and a second copy, or a tool):
  // each change is relative to what the file holds, so none is lost.
  auto other_config = small_config();
  other_config.user_name = "Bob";
  GamesConfig big = small_config();
  // With the usual limit of 10 the count would be capped early and hide lost increments; the 1200
  // steps added below stay well under this one.
  for (auto& a : big.achievements)
    if (a.id == "KILLS") a.steps_to_unlock = 100'000;
  other_config.achievements = big.achievements;
  LocalGamesService a(store(), big, queue_);
  LocalGamesService b(store(), other_config, queue_);
  for (int i = 0; i < 400; ++i) {
    a.increment("KILLS", 1);
    b.increment("KILLS", 2);
    if (i % 50 == 0) {
      a.flush(kWait);  // interleave commits rather than one batch each
      a.report_score(i, "BEST");
    }
    // The last multiple of both 50 and 70 in the loop is 350, so Ada's best is 350 and Bob's is
    // 350 + 1 = 351.
    if (i % 70 == 0) b.report_score(i + 1, "BEST");
  }
  ASSERT_TRUE(a.flush(kWait));
  ASSERT_TRUE(b.flush(kWait));
  // A third service, opened after both flushes, gets its numbers from the file and not from the
  // memory of a or b.
  LocalGamesService reader(store(), big, queue_);
  // 400 rounds of 1 + 2 steps. If either service wrote its own total instead of adding to the
  // stored one, the sum would fall short.
  EXPECT_EQ(find(reader.achievements(), "KILLS")->steps, 400 * 3);
  const auto rows = reader.leaderboard("BEST");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].player, "Bob");
  EXPECT_EQ(rows[0].score, 351);
  EXPECT_EQ(rows[1].score, 350);
}

TEST_F(LocalGamesServiceTest, AFileWithForeignColumnsIsSetAsideWithOneLineNotEmptiedSilently) {
  // The table has the name the service uses but other columns, so it cannot be read as the
  // service's own.
  exec_on(store(), "CREATE TABLE achievements (name TEXT, progress REAL)");
  exec_on(store(), "INSERT INTO achievements VALUES ('KILLS', 0.5)");
  engine::LogCapture log;
  {
    LocalGamesService games(store(), small_config(), queue_, kQuick);
    // Persistent straight after construction: the old file has been moved away and a fresh one is
    // in use under the original name.
    EXPECT_TRUE(games.is_persistent());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("achievements has the columns (name, progress)"));
    EXPECT_TRUE(log.contains(".damaged-"));
    games.increment("KILLS", 2);
  }
  // Counting the renamed files shows that the foreign data was kept, and moved just once.
  std::size_t aside = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path))
    if (e.path().filename().string().find(".damaged-") != std::string::npos) ++aside;
  EXPECT_EQ(aside, 1u);
  LocalGamesService reopened(store(), small_config(), queue_);
  // The 2 steps come from the new file alone; nothing is taken over from the foreign KILLS row.
  EXPECT_EQ(find(reopened.achievements(), "KILLS")->steps, 2);
}

TEST_F(LocalGamesServiceTest, ALockedStoreIsRetriedInTheBackgroundAndCatchesUp) {
  // Locked at start (nothing can be read), then released: what was reported
  // meanwhile lands, and the file's own progress shows once it opens.
  {
    LocalGamesService first(store(), small_config(), queue_);
    first.increment("KILLS", 3);
  }
  engine::sqlite::Error error;
  auto holder = engine::sqlite::Database::open(store(), 1s, error);
  ASSERT_TRUE(holder);
  // In WAL mode BEGIN EXCLUSIVE would still let other connections read, so the file is first
  // switched to a rollback journal, where the lock shuts readers out too. The switch has to come
  // before BEGIN, since it cannot be made inside a transaction.
  ASSERT_TRUE(holder->exec("PRAGMA journal_mode=DELETE; BEGIN EXCLUSIVE", &error)) << error.message;
  engine::LogCapture log;
  LocalGamesService::Options options = kQuick;
  LocalGamesService games(store(), small_config(), queue_, options);
  EXPECT_FALSE(games.is_persistent());
  games.increment("KILLS", 2);
  Outcome done;
  games.report_score(70, "BEST", done.callback());
  queue_.drain();
  EXPECT_EQ(done.value, true);        // accepted; it is written later
  std::this_thread::sleep_for(50ms);  // several retries, and no further line
  EXPECT_EQ(log.lines().size(), 1u);

  ASSERT_TRUE(holder->exec("COMMIT", &error));
  // With the lock gone, flush() waits for a retry to open the file and write what has piled up.
  ASSERT_TRUE(games.flush(kWait));
  EXPECT_TRUE(games.is_persistent());
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0].level, engine::LogLevel::Error);
  EXPECT_EQ(log.lines()[1].level, engine::LogLevel::Info);
  // The 3 stored steps were unreadable when the 2 were reported. The pending change is added to
  // what the file holds, 3 + 2 = 5, and does not overwrite it.
  EXPECT_EQ(find(games.achievements(), "KILLS")->steps, 5);
  LocalGamesService reopened(store(), small_config(), queue_);
  EXPECT_EQ(find(reopened.achievements(), "KILLS")->steps, 5);
  EXPECT_EQ(reopened.leaderboard("BEST").at(0).score, 70);
}

// Polls `done` until it holds or the time runs out.
bool eventually(const std::function<bool()>& done) {
  // A steady clock keeps the deadline right if the system time is changed. The condition is tested
  // before the deadline, so it gets at least one try.
  const auto end = std::chrono::steady_clock::now() + kWait;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

TEST_F(LocalGamesServiceTest, AFullDiskKeepsEveryReportWithOneLineEachWayAndCatchesUp) {
  testing_support::SmallDisk disk;
  if (!disk.available()) GTEST_SKIP() << "a small tmpfs can only be mounted as root";
  const std::filesystem::path file = disk.path() / "games.sqlite3";
  LocalGamesService games(file, small_config(), queue_, kQuick);
  // This first write goes through while there is room, so the store exists and works before the
  // disk fills up.
  games.increment("KILLS", 1);
  ASSERT_TRUE(games.flush(kWait));

  ASSERT_TRUE(disk.fill());
  engine::LogCapture log;
  // The scores run from 100 to 299, so 299 is the one that must survive.
  for (int i = 0; i < 200; ++i) games.report_score(100 + i, "BEST");  // folds into the best
  games.increment("KILLS", 2);
  // The write fails on the background side some time after the call returns, so the test has to
  // poll for it.
  ASSERT_TRUE(eventually([&] { return !games.is_persistent(); }));
  games.increment("KILLS", 3);  // queued behind the failing batch
  std::this_thread::sleep_for(50ms);
  // Repeated failures of the same kind add no lines; the next one comes with the recovery.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].level, engine::LogLevel::Error);
  // 1 step stored before the disk filled, plus 2 and 3 still waiting to be written.
  EXPECT_EQ(find(games.achievements(), "KILLS")->steps, 6);  // shown from memory

  disk.free();
  ASSERT_TRUE(games.flush(kWait));
  EXPECT_TRUE(games.is_persistent());
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[1].level, engine::LogLevel::Info);
  LocalGamesService reopened(file, small_config(), queue_);
  EXPECT_EQ(find(reopened.achievements(), "KILLS")->steps, 6);
  EXPECT_EQ(reopened.leaderboard("BEST").at(0).score, 299);
}

TEST_F(LocalGamesServiceTest, AReadOnlyFileOrFolderShowsWhatIsStoredAndCatchesUpOnceWritable) {
  for (const bool whole_folder : {false, true}) {
    SCOPED_TRACE(whole_folder ? "read-only folder" : "read-only file");
    // A fresh folder per round, as otherwise the second round would start with the steps of the
    // first.
    testing_support::TempFolder tmp;
    const std::filesystem::path file = tmp.path / "games.sqlite3";
    {
      LocalGamesService before(file, small_config(), queue_);
      before.increment("KILLS", 4);
      before.report_score(50, "BEST");
    }
    // The earlier service is gone by now, so its 4 steps and its score are in the file before
    // writing is blocked. A read-only folder matters as well, because SQLite creates its journal
    // files next to the database.
    testing_support::ReadOnly read_only(whole_folder ? tmp.path : file);
    if (!read_only.available()) GTEST_SKIP() << "cannot make a file read-only here";
    SCOPED_TRACE(read_only.how());

    engine::LogCapture log;
    LocalGamesService games(file, small_config(), queue_, kQuick);
    // Being unable to write must not stop the service from reading: the stored progress shows at
    // once.
    EXPECT_EQ(find(games.achievements(), "KILLS")->steps, 4);
    ASSERT_EQ(games.leaderboard("BEST").size(), 1u);
    EXPECT_EQ(games.leaderboard("BEST")[0].score, 50);
    games.increment("KILLS", 1);
    ASSERT_TRUE(eventually([&] { return !games.is_persistent(); }));
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, engine::LogLevel::Error);
    EXPECT_EQ(find(games.achievements(), "KILLS")->steps, 5);

    read_only.writable();
    ASSERT_TRUE(games.flush(kWait));
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[1].level, engine::LogLevel::Info);
    LocalGamesService reopened(file, small_config(), queue_);
    // The 4 stored steps plus the 1 reported while the store was read-only.
    EXPECT_EQ(find(reopened.achievements(), "KILLS")->steps, 5);
  }
}

TEST_F(LocalGamesServiceTest, ScreenRequestsAreTakenOnce) {
  LocalGamesService games(store(), small_config(), queue_);
  EXPECT_EQ(games.take_screen_request(), std::nullopt);
  games.show_achievements_ui();
  games.show_leaderboard_ui();
  // There is a single pending request, so the later call replaces the earlier one, and taking it
  // empties the slot.
  EXPECT_EQ(games.take_screen_request(), Screen::Leaderboard);
  EXPECT_EQ(games.take_screen_request(), std::nullopt);
}

TEST(LocalUserName, ConfiguredNameWinsAndNoNameIsEverEmpty) {
  engine::MainThreadQueue queue;
  testing_support::TempFolder dir;
  auto config = small_config();
  // Each temporary service lives until the end of its statement, long enough to be asked for its
  // name.
  EXPECT_EQ(LocalGamesService(dir / "a.sqlite3", config, queue).local_user_name(), "Ada");
  config.user_name.reset();
  EXPECT_FALSE(LocalGamesService(dir / "b.sqlite3", config, queue).local_user_name().empty());
}

}  // namespace
}  // namespace services::games

namespace services::games {
namespace {

TEST_F(LocalGamesServiceTest, TellsOfEachUnlockOnceInALaterFrame) {
  std::vector<std::string> heard;
  {
    LocalGamesService games(store(), small_config(), queue_);
    // The listener writes to heard by reference, so heard is declared outside the block and
    // outlives the service. The suffix would show up if a notice carried the state from before the
    // unlock.
    games.set_unlock_listener([&](const AchievementView& a) {
      heard.push_back(a.id + ":" + a.title + (a.unlocked ? "" : " (locked?)"));
    });
    games.report_progress("NOOB", 99.0);  // not yet
    games.increment("KILLS", 9);          // one step short
    EXPECT_TRUE(heard.empty());
    games.report_progress("NOOB", 100.0);
    games.report_progress("NOOB", 100.0);  // already unlocked: no second notice
    EXPECT_TRUE(heard.empty()) << "notices wait for the main-thread queue";
    games.increment("KILLS", 5);  // reaches 10, capped
    // KILLS is already at 10, so this changes nothing and must bring no second notice.
    games.set_steps_at_least("KILLS", 10);
    queue_.drain();
    // Notices arrive in the order of the unlocks; nothing follows "KILLS:" because that entry has
    // no title.
    EXPECT_EQ(heard, (std::vector<std::string>{"NOOB:Noob", "KILLS:"}));
    // The next service learns what is already unlocked from the file, so the unlocks have to be
    // there first.
    ASSERT_TRUE(games.flush(kWait));
  }
  // A later launch over the same file: what the file holds unlocked stays quiet.
  heard.clear();
  LocalGamesService again(store(), small_config(), queue_);
  again.set_unlock_listener([&](const AchievementView& a) { heard.push_back(a.id); });
  again.report_progress("NOOB", 100.0);
  // KILLS is stored at its cap of 10, so one more step leaves it there, with no new unlock to
  // announce.
  again.increment("KILLS", 1);
  // A notice still queued when its service is gone is dropped.
  {
    // A separate file, where NOOB is still locked, so the report below is a real unlock with a
    // notice to drop.
    LocalGamesService gone(dir_ / "other.sqlite3", small_config(), queue_);
    gone.set_unlock_listener([&](const AchievementView& a) { heard.push_back("gone " + a.id); });
    gone.report_progress("NOOB", 100.0);
  }
  // One drain settles both checks: the reopened service had nothing to announce, and the notice of
  // the destroyed one must not reach its listener.
  queue_.drain();
  EXPECT_TRUE(heard.empty());
}

}  // namespace
}  // namespace services::games
