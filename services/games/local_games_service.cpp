/*
 * Keeps achievement progress and best scores in an SQLite file on this machine. A report is folded
 * into the queued changes under the writer's mutex, and a background writer later takes the batch,
 * writes it in one transaction and reads the tables back as the new snapshot. Reads lay the taken
 * and queued changes over the snapshot, so a report shows before it is on disk. Completions and
 * unlock notices go through the main-thread queue. The free functions at the end open the store
 * file themselves, to list its contents or replace them as JSON rows.
 */
#include "services/games/local_games_service.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <utility>

#include "engine/core/log.h"
#include "engine/sqlite/store_file.h"
#include "services/games/local_user.h"

namespace services::games {

namespace sqlite = engine::sqlite;

namespace {

// Shared by the writer and write_local_games_rows(). The key on leaderboard and player leaves one
// row per player and board, which is the conflict the score upsert relies on.
const sqlite::Schema& schema() {
  static const sqlite::Schema kSchema{{"CREATE TABLE IF NOT EXISTS achievements ("
                                       "  id TEXT PRIMARY KEY,"
                                       "  steps INTEGER NOT NULL DEFAULT 0,"
                                       "  unlocked INTEGER NOT NULL DEFAULT 0,"
                                       "  unlocked_at INTEGER);"
                                       "CREATE TABLE IF NOT EXISTS scores ("
                                       "  leaderboard TEXT NOT NULL,"
                                       "  player TEXT NOT NULL,"
                                       "  score INTEGER NOT NULL,"
                                       "  time INTEGER NOT NULL,"
                                       "  PRIMARY KEY (leaderboard, player));"},
                                      {{"achievements", {"id", "steps", "unlocked", "unlocked_at"}},
                                       {"scores", {"leaderboard", "player", "score", "time"}}}};
  return kSchema;
}

using folding::from_ms;
using folding::now_ms;

}  // namespace

// ---- Writer ----

class LocalGamesService::Writer final : public sqlite::WriteTarget {
 public:
  // Opens and reads the file before the thread starts, so the first reads already see the stored
  // progress and no lock is needed here. A failure to open is handed to the background writer
  // before start(), and the service goes on with changes held in memory.
  Writer(std::filesystem::path file, std::string player, const Options& options)
      : file_(std::move(file)),
        player_(std::move(player)),
        writer_(*this, {"Games-service store", file_.string(), options.first_retry,
                        options.longest_retry}) {
    std::string why_not;
    const bool opened = open(why_not);
    // Done before looking at the outcome: a read-only file counts as not opened, yet its contents
    // have been read and should still be shown.
    if (fresh_) snapshot_ = std::move(*std::exchange(fresh_, std::nullopt));
    if (!opened) writer_.fail_at_start(why_not);
    writer_.start();
  }

  sqlite::BackgroundWriter& writer() { return writer_; }

  // Under the writer's mutex.
  Changes& queued() { return queued_; }
  const Snapshot& snapshot() const { return snapshot_; }
  const Changes& taken() const { return taken_; }

  // Moves the whole batch out, so reports that arrive during the write collect in a new queue. The
  // moved-from queue is reset explicitly because a move alone does not promise to leave it empty.
  bool take_queued() override {
    if (queued_.empty()) return false;
    taken_ = std::move(queued_);
    queued_ = {};
    return true;
  }

  // Runs without the mutex: it reads taken_, which stays unchanged meanwhile, and leaves its
  // result in fresh_ for settle_taken() to publish. Returning false keeps the batch for another
  // try.
  bool write_taken(sqlite::Error& error) override {
    // A missing or read-only database is opened again on each attempt, so writing resumes once the
    // file becomes writable.
    if (!db_ || db_->read_only()) {
      std::string why_not;
      if (!open(why_not)) {
        error.message = why_not;
        return false;
      }
    }
    sqlite::Transaction transaction(*db_);
    if (!transaction.open()) {
      error = transaction.error();
      return false;
    }
    // Relative to what the file holds now, whoever wrote it last.
    auto steps = db_->cached(
        "INSERT INTO achievements (id, steps, unlocked, unlocked_at) "
        "VALUES (?1, min(?2, max(?3, ?4)), min(?2, max(?3, ?4)) >= ?2, "
        "        CASE WHEN min(?2, max(?3, ?4)) >= ?2 THEN ?5 END) "
        "ON CONFLICT (id) DO UPDATE SET "
        "  steps = max(steps, min(?2, max(steps + ?3, ?4))), "
        "  unlocked = unlocked OR max(steps, min(?2, max(steps + ?3, ?4))) >= ?2, "
        "  unlocked_at = CASE WHEN unlocked THEN unlocked_at "
        "                     WHEN max(steps, min(?2, max(steps + ?3, ?4))) >= ?2 THEN ?5 "
        "                     ELSE unlocked_at END");
    // ?2 is the cap, ?3 the steps to add, ?4 the least count wanted. With 48 stored, a cap of 50
    // and 5 to add, 53 is cut to 50 and the row unlocks. The outer max keeps a stored count that
    // is above the cap: 60 stays 60 under a cap of 50. The SET expressions all see the row as it
    // was before the update, so an achievement unlocked earlier keeps its first time.
    for (const auto& [id, change] : taken_.steps) {
      steps->bind(1, id).bind(2, change.cap).bind(3, change.add).bind(4, change.at_least);
      steps->bind(5, change.time_ms);
      if (!steps->run()) {
        error = steps->error();
        return false;
      }
    }
    // Only a strictly better score replaces the best, so a tie keeps the time
    // it was first reached.
    auto score = db_->cached(
        "INSERT INTO scores (leaderboard, player, score, time) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT (leaderboard, player) DO UPDATE SET score = excluded.score, "
        "time = excluded.time WHERE excluded.score > scores.score");
    for (const auto& [leaderboard, change] : taken_.scores) {
      // Score changes are keyed by leaderboard alone; the player comes from the writer, so this
      // store writes scores for one name.
      score->bind(1, leaderboard).bind(2, player_).bind(3, change.score).bind(4, change.time_ms);
      if (!score->run()) {
        error = score->error();
        return false;
      }
    }
    // Read back inside the transaction, so the snapshot is exactly what this commit leaves in the
    // file, including rows that another process wrote earlier.
    Snapshot fresh;
    if (!load(*db_, fresh, error)) return false;
    if (!transaction.commit()) {
      error = transaction.error();
      return false;
    }
    // Set after the commit has succeeded; a snapshot holding these changes while the batch is put
    // back in the queue would count them twice.
    fresh_ = std::move(fresh);
    return true;
  }

  // Publishes the new snapshot and clears the batch in one step under the mutex. If readers could
  // see the new snapshot with taken_ still in place, an increment of 5 would show as 10; the other
  // way round it would vanish for a moment.
  void settle_taken(bool ok) override {
    // Can hold something after a failed write too, when the file was reopened and read but the
    // transaction did not go through.
    if (fresh_) snapshot_ = std::move(*std::exchange(fresh_, std::nullopt));
    if (!ok) {
      // The failed batch is older, so the newer changes are folded onto it and not the reverse.
      // Order matters: from 0, raising to 10 and then adding 5 gives 15, while adding 5 first and
      // then raising to 10 gives 10.
      taken_.then(queued_);
      queued_ = std::move(taken_);
    }
    taken_ = {};
  }

 private:
  // Opens the file (again), reading what it holds; false with the reason
  // when it cannot be written. Writer thread, or the constructor before it.
  bool open(std::string& why_not) {
    const sqlite::StoreOptions options{std::chrono::milliseconds(2000), sqlite::OnDamage::MoveAside,
                                       "Games-service store", "with no achievements or scores",
                                       &schema()};
    auto opened = sqlite::open_store(file_, options);
    if (!opened.db) {
      why_not = opened.reason;
      return false;
    }
    Snapshot fresh;
    sqlite::Error error;
    if (!load(*opened.db, fresh, error)) {
      why_not = error.message;
      return false;
    }
    // Stored ahead of the read-only check, so that the contents of a file that cannot be written
    // still reach the snapshot.
    fresh_ = std::move(fresh);
    if (opened.status == sqlite::OpenedStore::Status::ReadOnly) {
      why_not = file_.string() + " is read-only (" + opened.reason + ")";
      // Keeps the read-only connection if there is none yet; write_taken() sees that it is
      // read-only and tries to open the file again.
      if (!db_) db_ = std::move(opened.db);
      return false;
    }
    // Every kill reports four increments. With a write-ahead log and normal
    // syncing a commit is a write, not a wait for the disk; a crash of the
    // game loses nothing committed, only a power cut could lose the last
    // moments.
    opened.db->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    db_ = std::move(opened.db);
    return true;
  }

  // Appends to out, so callers pass an empty snapshot, and they drop it on failure because it may
  // be half filled. step() also ends the loop on an error, hence the failed() check after each
  // loop.
  static bool load(sqlite::Database& db, Snapshot& out, sqlite::Error& error) {
    sqlite::Statement rows(db, "SELECT id, steps, unlocked, unlocked_at FROM achievements");
    while (rows.step()) {
      Progress progress{rows.column_int(1), rows.column_int(2) != 0, std::nullopt};
      // A null time stays unset, which keeps "no unlock time" apart from time 0.
      if (!rows.column_is_null(3)) progress.unlocked_at_ms = rows.column_int(3);
      out.progress.insert_or_assign(rows.column_text(0), progress);
    }
    if (rows.failed()) {
      error = rows.error();
      return false;
    }
    sqlite::Statement scores(db, "SELECT leaderboard, player, score, time FROM scores");
    while (scores.step()) {
      out.scores.push_back(ScoreRow{scores.column_text(0), scores.column_text(1),
                                    scores.column_int(2), scores.column_int(3)});
    }
    if (scores.failed()) {
      error = scores.error();
      return false;
    }
    return true;
  }

  const std::filesystem::path file_;
  const std::string player_;
  // Writer thread only.
  std::optional<sqlite::Database> db_;
  // Carries a newly read snapshot from open() or write_taken(), which run without the mutex, to
  // the place where it is published.
  std::optional<Snapshot> fresh_;
  // Under the writer's mutex.
  Snapshot snapshot_;
  // Reports not yet picked up by the writer, folded into one entry per achievement and per
  // leaderboard.
  Changes queued_;
  Changes taken_;  // written without the mutex, changed only with it
  // Last, so its thread stops before the rest goes.
  sqlite::BackgroundWriter writer_;
};

// ---- LocalGamesService ----

LocalGamesService::LocalGamesService(const std::filesystem::path& store_file, GamesConfig config,
                                     engine::MainThreadQueue& main_thread)
    : LocalGamesService(store_file, std::move(config), main_thread, Options{}) {}

// The resolved user name is passed on to the writer, so user_name_ has to be initialised before
// writer_.
LocalGamesService::LocalGamesService(const std::filesystem::path& store_file, GamesConfig config,
                                     engine::MainThreadQueue& main_thread, Options options)
    : config_(std::move(config)),
      main_thread_(main_thread),
      user_name_(resolve_local_user_name(config_.user_name)),
      close_wait_(options.close_wait),
      writer_(std::make_unique<Writer>(store_file, user_name_, options)) {}

// Gives the writer up to close_wait_ to finish, then stops it. What remains in the queue after
// that exists in memory alone, so it is counted and logged as lost.
LocalGamesService::~LocalGamesService() {
  writer_->writer().wait_written(close_wait_);
  writer_->writer().stop();
  std::size_t left = 0;
  {
    std::lock_guard lock(writer_->writer().mutex());
    // Counts folded entries, not reports: three increments of one achievement count as one.
    left = writer_->queued().steps.size() + writer_->queued().scores.size();
  }
  if (left > 0) {
    engine::log_error("Games-service store: " + std::to_string(left) +
                      " achievement and score changes could not be written before closing and "
                      "are lost");
  }
}

bool LocalGamesService::flush(std::chrono::milliseconds deadline) {
  return writer_->writer().wait_written(deadline);
}

// Reports are still accepted and shown while this is false; they wait in memory for a write to
// succeed.
bool LocalGamesService::is_persistent() const {
  return !writer_->writer().failing();
}

void LocalGamesService::activate(const ClientConfig&) {
  active_ = true;
}

// Signing in here needs no account and succeeds at once, though done still hears of it through the
// main-thread queue.
void LocalGamesService::authenticate(Completion done) {
  signed_in_ = true;
  finish(std::move(done), true);
}

// Posts instead of calling, so a completion does not run inside the call that took it. The posted
// job does not capture the service and can run after the service is gone.
void LocalGamesService::finish(Completion done, bool ok) {
  if (done) main_thread_.post([done = std::move(done), ok] { done(ok); });
}

// Queues one change and finds out whether it unlocks the achievement. The decision comes from the
// state in memory, so the notice does not wait for the write.
void LocalGamesService::queue_steps(const AchievementConfig& achievement, StepChange change) {
  // A standard achievement is handled as one with a single step: reaching 1 unlocks it, whatever
  // its configured step count.
  change.cap = achievement.kind == AchievementKind::Incremental ? achievement.steps_to_unlock : 1;
  change.time_ms = now_ms();
  bool unlocks = false;
  {
    // The comparison and the queueing share one lock, so when several reports reach the cap, one
    // of them alone sees the change from locked to unlocked.
    std::lock_guard lock(writer_->writer().mutex());
    Progress before = progress_locked(achievement.id);
    const bool was_unlocked = before.unlocked;
    // Applied to a local copy, just to compare the state before and after; the stored progress
    // changes through the queue.
    change.apply(before);
    unlocks = !was_unlocked && before.unlocked;
    auto& queued = writer_->queued().steps;
    const auto found = queued.find(achievement.id);
    if (found == queued.end())
      queued.emplace(achievement.id, change);
    else
      found->second.then(change);
    // Folding into an existing entry keeps the queue at one entry per achievement, even if the
    // file stays unwritable for long. The writer is told while the mutex is still held.
    writer_->writer().queued_locked();
  }
  if (unlocks) {
    AchievementView view = folding::unlocked_view(achievement, change.time_ms);
    // The job may still be waiting when the service is destroyed. The weak pointer then no longer
    // locks, and the job ends without touching this.
    main_thread_.post([alive = std::weak_ptr<const bool>(alive_), this, view = std::move(view)] {
      if (alive.lock()) notify_unlocked(view);
    });
  }
}

// The caller must hold the writer's mutex. The taken changes are older than the queued ones and
// are listed first.
LocalGamesService::Progress LocalGamesService::progress_locked(std::string_view id) const {
  // What the file held, with what is on its way there on top.
  return folding::progress_of(id, writer_->snapshot().progress,
                              {&writer_->taken(), &writer_->queued()});
}

// Common end of the three step reports. The change is queued first, so an unlock notice is posted
// ahead of the completion. A report can be valid and still carry no change. Success means the
// report was accepted, not that it is on disk; flush() waits for that.
void LocalGamesService::take(const folding::StepReport& report, Completion done) {
  if (report.change) queue_steps(*report.achievement, *report.change);
  finish(std::move(done), report.ok);
}

void LocalGamesService::report_progress(std::string_view id, double percent, Completion done) {
  take(folding::progress_report(config_, id, percent), std::move(done));
}

void LocalGamesService::increment(std::string_view id, std::int32_t steps, Completion done) {
  take(folding::increment_report(config_, id, steps), std::move(done));
}

void LocalGamesService::set_steps_at_least(std::string_view id, std::int32_t steps,
                                           Completion done) {
  take(folding::steps_at_least_report(config_, id, steps), std::move(done));
}

void LocalGamesService::report_score(std::int64_t score, std::string_view leaderboard_id,
                                     Completion done) {
  // An unknown board is refused before anything is queued, and the completion still runs, with
  // false.
  if (!config_.find_leaderboard(leaderboard_id)) {
    engine::log_error("report_score: unknown leaderboard id \"" + std::string(leaderboard_id) +
                      "\"");
    return finish(std::move(done), false);
  }
  {
    std::lock_guard lock(writer_->writer().mutex());
    Changes change;
    // The score is queued without comparing it to the stored best; the upsert drops it if it is
    // not higher.
    change.scores.emplace(std::string(leaderboard_id), ScoreChange{score, now_ms(), nullptr});
    writer_->queued().then(change);
    writer_->writer().queued_locked();
  }
  finish(std::move(done), true);
}

void LocalGamesService::show_achievements_ui() {
  screen_request_ = Screen::Achievements;
}

void LocalGamesService::show_leaderboard_ui() {
  screen_request_ = Screen::Leaderboard;
}

std::optional<Screen> LocalGamesService::take_screen_request() {
  // Holds one request at most: a later show call replaces an earlier one that was not taken.
  return std::exchange(screen_request_, std::nullopt);
}

std::string LocalGamesService::local_user_name() const {
  return user_name_;
}

std::vector<AchievementView> LocalGamesService::achievements() const {
  // What the file held, with what is on its way there on top.
  std::lock_guard lock(writer_->writer().mutex());
  return folding::achievement_views(config_, writer_->snapshot().progress,
                                    {&writer_->taken(), &writer_->queued()});
}

std::vector<LeaderboardRow> LocalGamesService::leaderboard(std::string_view id) const {
  // Held while the rows are built, since the snapshot and both change sets can be swapped by the
  // writer. The rows are returned as a copy, usable without the lock.
  std::lock_guard lock(writer_->writer().mutex());
  // The pending scores carry no player, so the local name is supplied for them.
  return folding::leaderboard_rows(id, writer_->snapshot().scores,
                                   {&writer_->taken(), &writer_->queued()}, user_name_);
}

// Lists the best rows of each leaderboard straight from the file, without a running service. A
// missing file gives an empty list, not an error; nullopt means the file could not be read.
std::optional<std::vector<LeaderboardTop>> read_local_top(const std::filesystem::path& store_file,
                                                          int limit, std::string& error) {
  std::vector<LeaderboardTop> tops;
  std::error_code ec;
  if (!std::filesystem::exists(store_file, ec)) return tops;
  sqlite::Error opened;
  auto db = sqlite::Database::open(store_file, std::chrono::milliseconds(2000), opened,
                                   sqlite::Database::Access::ReadOnly);
  if (!db) {
    error = "cannot read the games store " + store_file.string() + ": " + opened.message;
    return std::nullopt;
  }
  sqlite::Statement rows(*db,
                         "SELECT leaderboard, player, score, time FROM scores "
                         "ORDER BY leaderboard, score DESC, time, player");
  std::vector<folding::ScoreRow> scores;
  while (rows.step())
    scores.push_back(
        {rows.column_text(0), rows.column_text(1), rows.column_int(2), rows.column_int(3)});
  if (rows.failed()) {
    error = "cannot read the games store " + store_file.string() + ": " + rows.error().message;
    return std::nullopt;
  }
  // Cuts the rows into runs of one leaderboard, which works because the query sorts by leaderboard
  // first. Rows for boards a, a, b give the ranges 0 to 2 and 2 to 3.
  for (std::size_t i = 0; i < scores.size();) {
    std::size_t end = i;
    while (end < scores.size() && scores[end].leaderboard == scores[i].leaderboard) ++end;
    std::vector<folding::ScoreRow> board(scores.begin() + static_cast<std::ptrdiff_t>(i),
                                         scores.begin() + static_cast<std::ptrdiff_t>(end));
    // The rows are already sorted best first, so cutting the tail drops the lowest scores, and
    // among equal scores the later ones. A negative limit becomes a huge unsigned number and cuts
    // nothing.
    if (board.size() > static_cast<std::size_t>(limit))
      board.resize(static_cast<std::size_t>(limit));
    tops.push_back({scores[i].leaderboard, folding::ranked(std::move(board))});
    i = end;
  }
  return tops;
}

// Returns each stored row as an object with the table name under "t" and the columns under "r",
// the form write_local_games_rows() takes. A missing file gives no rows and no error.
std::optional<std::vector<nlohmann::json>> read_local_games_rows(
    const std::filesystem::path& store_file, std::string& error) {
  std::vector<nlohmann::json> rows;
  std::error_code ec;
  if (!std::filesystem::exists(store_file, ec)) return rows;
  sqlite::Error opened;
  auto db = sqlite::Database::open(store_file, std::chrono::milliseconds(2000), opened,
                                   sqlite::Database::Access::ReadOnly);
  // exec() is skipped when there is no database, so the reason comes from opened in that case and
  // from exec() otherwise.
  if (!db || !db->exec("BEGIN", &error)) {
    if (!db) error = opened.message;
    error = "cannot read the games store " + store_file.string() + ": " + error;
    return std::nullopt;
  }
  // One read transaction: both tables as they were at one moment.
  sqlite::Statement achievements(*db, "SELECT id, steps, unlocked, unlocked_at FROM achievements");
  while (achievements.step())
    rows.push_back({{"t", "achievements"},
                    {"r",
                     {{"id", achievements.column_text(0)},
                      {"steps", achievements.column_int(1)},
                      {"unlocked", achievements.column_int(2) != 0},
                      {"unlocked_at", achievements.column_is_null(3)
                                          ? nlohmann::json()
                                          : nlohmann::json(achievements.column_int(3))}}}});
  sqlite::Statement scores(*db, "SELECT leaderboard, player, score, time FROM scores");
  while (scores.step())
    rows.push_back({{"t", "scores"},
                    {"r",
                     {{"leaderboard", scores.column_text(0)},
                      {"player", scores.column_text(1)},
                      {"score", scores.column_int(2)},
                      {"time", scores.column_int(3)}}}});
  if (achievements.failed() || scores.failed()) {
    error = "cannot read the games store " + store_file.string() + ": " +
            (achievements.failed() ? achievements.error() : scores.error()).message;
    return std::nullopt;
  }
  // Nothing was written; this just ends the read transaction.
  db->exec("COMMIT");
  return rows;
}

// Replaces everything in the store with the given rows, in one transaction; an empty list clears
// both tables. Returns nullopt on success and the reason on failure. Rows must have the shape
// read_local_games_rows() gives, as a missing key or a wrong type makes the JSON library throw.
std::optional<std::string> write_local_games_rows(const std::filesystem::path& store_file,
                                                  const std::vector<nlohmann::json>& rows) {
  const sqlite::StoreOptions options{std::chrono::milliseconds(2000), sqlite::OnDamage::Keep,
                                     "Games-service store", "", &schema()};
  auto opened = sqlite::open_store(store_file, options);
  // Stricter than the writer's open(): any status other than Opened is refused, even if a database
  // came with it.
  if (!opened.db || opened.status != sqlite::OpenedStore::Status::Opened)
    return "cannot write the games store " + store_file.string() + ": " + opened.reason;
  sqlite::Database& db = *opened.db;
  std::string error;
  // IMMEDIATE takes the write lock at the start, so a store busy with another writer is noticed
  // before any row is deleted.
  if (!db.exec("BEGIN IMMEDIATE; DELETE FROM achievements; DELETE FROM scores;", &error))
    return "cannot write the games store " + store_file.string() + ": " + error;
  // Plain inserts, unlike the writer's upserts: two rows with the same key fail, and the whole
  // replacement is rolled back.
  sqlite::Statement achievement(
      db, "INSERT INTO achievements (id, steps, unlocked, unlocked_at) VALUES (?1, ?2, ?3, ?4)");
  sqlite::Statement score(db,
                          "INSERT INTO scores (leaderboard, player, score, time) VALUES (?1, ?2, "
                          "?3, ?4)");
  bool ok = true;
  for (const auto& row : rows) {
    const auto& r = row.at("r");
    if (row.at("t") == "achievements") {
      // A statement that has run must be reset before SQLite accepts new bindings.
      achievement.reset();
      achievement.bind(1, r.at("id").get<std::string>())
          .bind(2, r.at("steps").get<std::int64_t>())
          .bind(3, r.at("unlocked").get<bool>() ? 1 : 0);
      if (r.at("unlocked_at").is_null())
        achievement.bind_null(4);
      else
        achievement.bind(4, r.at("unlocked_at").get<std::int64_t>());
      ok = ok && achievement.run();
    } else {
      score.reset();
      score.bind(1, r.at("leaderboard").get<std::string>())
          .bind(2, r.at("player").get<std::string>())
          .bind(3, r.at("score").get<std::int64_t>())
          .bind(4, r.at("time").get<std::int64_t>());
      ok = ok && score.run();
    }
    if (!ok) break;
  }
  if (!ok || !db.exec("COMMIT", &error)) {
    // A failed insert leaves error empty, so the message is taken from the connection, and before
    // ROLLBACK, which would replace it.
    if (error.empty()) error = db.last_message();
    db.exec("ROLLBACK");
    return "cannot write the games store " + store_file.string() + ": " + error;
  }
  return std::nullopt;
}

}  // namespace services::games
