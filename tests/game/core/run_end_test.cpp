/*
 * Ends runs in each way the game offers (saving, leaving for the menu, pausing, quitting) and
 * checks what is left behind in the preferences, the highscore table, the score database and the
 * recorded calls to the games service. A test writes the score and name into the scene's labels,
 * calls the spawner and then runs a frame, because SaveNow only leaves a request that the next
 * frame carries out. A completed save ends in the menu scene, so a test that saves again builds a
 * new run scene first. The database address is taken up when InitializeFirebase is called, so a
 * changed address needs another call.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/scene_manager.h"
#include "engine/core/world.h"
#include "engine/ui/ui_system.h"
#include "game/core/game_config.h"
#include "game/core/names.h"
#include "game/core/run_records.h"
#include "game/frontend/gpgs_ids.h"
#include "services/cloud/cloud_sdk.h"
#include "tests/game/core/run_scene.h"

namespace {

using run_test::CallKind;
using run_test::RunFixture;
using Reports = std::vector<std::pair<std::string, double>>;

// The three play-time achievements, each set to `steps`, in their order.
Reports play_time(double steps) {
  return {{GPGSIds::achievement_i_love_this_game, steps},
          {GPGSIds::achievement_addicted, steps},
          {GPGSIds::achievement_best_game_ever, steps}};
}

// The value is in hundredths of the score, so 12.34 is expected as 1234.
Reports leaderboard(double value) {
  return {{GPGSIds::leaderboard_best_of_the_best, value}};
}

class RunEndTest : public RunFixture {
 protected:
  RunEndTest() : cloud(folder.path, engine.main_thread()) {
    config.database_url = "";  // the embedded database in the data folder
    engine.provide<GameConfig>(&config);
    engine.provide<services::cloud::CloudSdk>(&cloud);
    // Comes after the config and the cloud have been provided, since the spawner needs both to
    // open the database.
    ps().InitializeFirebase();
    // The baseline for the tests in which nothing may be added to the table.
    table_before = prefs.get_string(names::pref::kHighscoreTable);
  }

  // Looked up through the scene on every call, because some tests replace the scene and a stored
  // reference would then dangle.
  PlayerSpawner& ps() { return *scene->spawner; }

  // The score record under user / name, or nullopt when there is none.
  std::optional<double> record(const std::string& user, const std::string& name) {
    auto task = cloud.root_reference().child(user).child(name).get_value();
    // A timeout fails the test as well as giving nullopt, so a slow database is not mistaken for a
    // missing record.
    EXPECT_TRUE(task.wait_for(std::chrono::seconds(10)));
    if (!task.is_completed() || !task.result().value()) return std::nullopt;
    return task.result().value()->as_number();
  }

  // Saves with the score text and name, as the end-of-run controls do; the
  // save runs in the next frame and ends with the menu scene.
  void save(const std::string& score, const std::string& name) {
    scene->score->text = score;
    scene->name->text = name;
    ps().SaveNow();
    frame();
  }

  GameConfig config;
  services::cloud::CloudSdk cloud;
  std::string table_before;
};

TEST_F(RunEndTest, SaveRecordsTheScoreEverywhereAndGoesToTheMenu) {
  prefs.set_float(names::pref::kSaveTime, 100.0f);
  scene->slomocount->text = "7";
  std::string confirmation;
  // The confirmation is visible only while the run scene is still there. It is copied as the frame
  // renders, since the label is gone once save() returns.
  engine.on_render = [&] {
    if (scene->savetext) confirmation = scene->savetext->text;
  };
  engine::LogCapture log;

  save("12.34", "Ann");

  EXPECT_EQ(confirmation, "Saved Sucessfully");
  EXPECT_EQ(engine.scenes().current(), 1);
  EXPECT_FLOAT_EQ(prefs.get_float(names::pref::kSaveTime), 100.0f + 12.34f);
  // 100 + 12.34 = 112.34, reported as 112 whole steps.
  EXPECT_EQ(calls(CallKind::SetStepsAtLeast), play_time(112));
  EXPECT_EQ(calls(CallKind::ReportScore), leaderboard(1234));
  EXPECT_TRUE(log.contains("1234"));
  const std::string table = prefs.get_string(names::pref::kHighscoreTable);
  const std::string entry = R"({"score":12.34,"name":"Ann"}]})";
  ASSERT_GE(table.size(), entry.size());
  // Only the end of the text is compared: new entries are appended, and the rows before it do not
  // matter here.
  EXPECT_EQ(table.substr(table.size() - entry.size()), entry);
  EXPECT_EQ(prefs.get_string(names::pref::kSlomo), "7");
  EXPECT_EQ(prefs.get_string(names::pref::kDoubleShoot), "3");
  // The score starts as a float, and 12.34 has no exact binary form, so the comparison is made in
  // float. A missing record becomes 0 and fails the check.
  EXPECT_FLOAT_EQ(static_cast<float>(record("Tester", "Ann").value_or(0)), 12.34f);
}

TEST_F(RunEndTest, PlayTimeSumsTheRunsAndReportsTheRoundedTotal) {
  prefs.set_float(names::pref::kSaveTime, 100.4f);
  save("20.2", "Bo");
  EXPECT_NEAR(prefs.get_float(names::pref::kSaveTime), 120.6f, 1e-4f);
  // 100.4 + 20.2 = 120.6 is rounded to 121, not cut to 120.
  EXPECT_EQ(calls(CallKind::SetStepsAtLeast), play_time(121));
  // The total is sent as a level to reach, never as an increment, so sending it twice cannot count
  // a run twice.
  EXPECT_TRUE(calls(CallKind::Increment).empty());
}

TEST(LeaderboardValue, IsTheScoreInHundredths) {
  // 599.99f is held as slightly less than 599.99 and must still give 59999. NaN and infinity have
  // no integer value, so they give 0.
  const std::pair<float, std::int64_t> cases[] = {{12.34f, 1234}, {12.3f, 1230}, {15.0f, 1500},
                                                  {0.0f, 0},      {0.01f, 1},    {599.99f, 59999},
                                                  {NAN, 0},       {INFINITY, 0}};
  for (const auto& [score, value] : cases) EXPECT_EQ(leaderboard_value(score), value) << score;
}

TEST_F(RunEndTest, SaveWithoutARequestOnlyAccountsAndAsksForAName) {
  scene->score->text = "5";
  // Called directly, with no request pending: the 5 seconds are added to the play time, but no
  // score is reported or stored.
  ps().Save();
  EXPECT_EQ(scene->tt2->text, "Please enter a valid name!!");
  EXPECT_FLOAT_EQ(prefs.get_float(names::pref::kSaveTime), 5.0f);
  EXPECT_EQ(calls(CallKind::SetStepsAtLeast), play_time(5));
  EXPECT_TRUE(calls(CallKind::ReportScore).empty());
  EXPECT_EQ(prefs.get_string(names::pref::kHighscoreTable), table_before);
  frame();
  EXPECT_FALSE(engine.scenes().load_pending());
  EXPECT_NE(engine.scenes().current(), 1);
}

TEST_F(RunEndTest, TheSaveRequestIsClearedWhenTheSaveStarts) {
  // A save made by hand while a request is pending: the frame's own step
  // must not save (and account the run) a second time.
  scene->score->text = "3";
  scene->name->text = "Ann";
  ps().SaveNow();
  ps().Save();
  EXPECT_FALSE(ps().savenow);
  frame();
  // 3 and not 6: the direct call cleared the request, so the frame found nothing left to save.
  EXPECT_FLOAT_EQ(prefs.get_float(names::pref::kSaveTime), 3.0f);
}

// The name is a key in the database and a string in the JSON table, so these samples hold
// characters with a meaning in paths, JSON or SQL, bytes beyond ASCII, outer spaces and a very
// long text. Each must come back unchanged from both places.
TEST_F(RunEndTest, TypedNamesAreStoredVerbatimAsOneKey) {
  const std::string names[] = {std::string(10000, 'x'),
                               "\xF0\x9F\x9A\x80 rocket",
                               "a/b",
                               "\"quoted\" 'too'",
                               "'); DROP TABLE scores; --",
                               ".",
                               " padded "};
  for (const std::string& name : names) {
    SCOPED_TRACE(name.substr(0, 20));
    // The previous save left for the menu, so each name needs a new run scene.
    scene = std::make_unique<run_test::RunScene>(engine);
    frame();
    save("8.5", name);
    // 8.5 is exact in both float and double, so plain equality is enough.
    EXPECT_EQ(record("Tester", name), std::optional<double>(8.5));
    const auto read = korvan::read_highscore_table(prefs.get_string(names::pref::kHighscoreTable));
    ASSERT_EQ(read.status, korvan::TableRead::Ok);
    // The newest entry is the last one, because the table is stored in the order of saving.
    EXPECT_EQ(read.table.highscoreEntryList.back().name, name);
  }
  // If the slash had split the name, there would be a node "a" under the user.
  EXPECT_FALSE(record("Tester", "a").has_value()) << "\"a/b\" is not a path";
}

TEST_F(RunEndTest, ABlankNameIsRefusedAndTheFieldWaitsForAName) {
  // Empty, white space of any kind, and zero-width spaces: none is a name.
  const std::string blanks[] = {
      "", "   ", "\t\n", "\xC2\xA0", "\xE3\x80\x80", " \xE2\x80\x8B ", "\xEF\xB8\x8F"};
  for (const std::string& blank : blanks) {
    SCOPED_TRACE(testing::PrintToString(blank));
    // Cleared so that the message checked below must come from this pass.
    scene->tt2->text.clear();
    save("8.5", blank);
    EXPECT_EQ(scene->tt2->text, "Please enter a valid name!!");
    EXPECT_FALSE(ps().savenow) << "refused once, not again every frame";
    EXPECT_EQ(engine.ui().focused_field(), scene->name.get());
    EXPECT_EQ(prefs.get_string(names::pref::kHighscoreTable), table_before);
    EXPECT_FALSE(record("Tester", blank).has_value());
    // A refused request leaves the play time alone, unlike the direct Save() tested above, which
    // adds it before asking for a name.
    EXPECT_FLOAT_EQ(prefs.get_float(names::pref::kSaveTime), 0.0f) << "the run is not accounted";
    EXPECT_TRUE(calls(CallKind::ReportScore).empty());
    frame();
    EXPECT_FALSE(engine.scenes().load_pending());
    EXPECT_NE(engine.scenes().current(), 1);
  }
  // A name typed after that saves as usual, the run accounted once.
  save("8.5", "Ann");
  EXPECT_EQ(engine.scenes().current(), 1);
  // Exactly one run's 8.5, so the refusals before it added nothing.
  EXPECT_FLOAT_EQ(prefs.get_float(names::pref::kSaveTime), 8.5f);
}

TEST(SaveRank, RankAndNewBestAmongTheStoredScores) {
  struct Case {
    const char* what;
    std::vector<float> before;
    float score;
    int rank;
    bool new_best;
  };
  // The rank is one more than the number of stored scores strictly above the new one. With 9, 5,
  // 5, 1 stored, a 5 has only the 9 above it and ranks 2. A new best must beat every stored score:
  // a 9 next to a stored 9 ranks 1 but is no new best.
  const Case cases[] = {
      {"the first run", {}, 3.0f, 1, true},
      {"a lower run", {9.0f, 5.0f}, 4.0f, 3, false},
      {"an equal run shares the rank", {9.0f, 5.0f}, 9.0f, 1, false},
      {"equal to a middle one", {9.0f, 5.0f, 5.0f, 1.0f}, 5.0f, 2, false},
      {"a better run", {9.0f, 5.0f}, 12.0f, 1, true},
      {"above the default rows", {0.0f, 0.0f}, 0.5f, 1, true},
  };
  for (const Case& c : cases) {
    std::vector<HighscoreEntry> before;
    for (float s : c.before) before.push_back({s, "x"});
    // The list holds the scores from before the save. With the new run already in it, no score
    // could be strictly higher than all of them.
    const SaveRank r = rank_among(before, c.score);
    EXPECT_EQ(r.rank, c.rank) << c.what;
    EXPECT_EQ(r.new_best, c.new_best) << c.what;
  }
  EXPECT_EQ(saved_rank_text({3, false}), "Saved: 3RD in the highscores");
  EXPECT_EQ(new_best_text({1, true}), "NEW BEST!");
  EXPECT_EQ(new_best_text({1, false}), "");
}

TEST_F(RunEndTest, TheSaveLeavesItsRankForTheMenu) {
  save("4", "Ann");
  // The first save has moved on to the menu; the second run needs its own scene.
  scene = std::make_unique<run_test::RunScene>(engine);
  frame();
  save("9", "Bea");
  // Both carriers came through the scene changes; the newest replaced the first.
  std::vector<SavedRun*> saved;
  engine.world().for_each_object([&](engine::GameObject& o) {
    if (auto* r = o.get<SavedRun>()) saved.push_back(r);
  });
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]->name, "Bea");
  // Bea's 9 is above Ann's stored 4, so it takes first place and is a new best.
  EXPECT_EQ(saved[0]->rank.rank, 1);
  EXPECT_TRUE(saved[0]->rank.new_best);
}

// Users' nodes and the operators' nodes lie side by side under the root. A user name that matches
// an operators' node is stored with a leading ~, and an empty one as ~none, while an ordinary name
// such as Tester is used as it is.
TEST_F(RunEndTest, AUserNamedLikeAnOperatorsNodeLeavesThatNodeAlone) {
  ASSERT_TRUE(cloud.root_reference()
                  .child("n1")
                  .set_value(services::cloud::Value::text("Welcome"))
                  .wait_for(std::chrono::seconds(10)));
  const struct {
    const char* user;
    const char* key;
  } cases[] = {{"n1", "~n1"}, {"check", "~check"}, {"", "~none"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    games.set_user_name(c.user);
    scene = std::make_unique<run_test::RunScene>(engine);
    frame();
    save("8.5", "Ann");
    EXPECT_EQ(record(c.key, "Ann"), std::optional<double>(8.5));
  }
  auto n1 = cloud.root_reference().child("n1").get_value();
  ASSERT_TRUE(n1.wait_for(std::chrono::seconds(10)));
  ASSERT_TRUE(n1.result().value());
  // The node still holds its text; a score written under the plain name would have gone beneath
  // it.
  EXPECT_EQ(n1.result().value()->to_text(), "Welcome");
}

TEST_F(RunEndTest, AnUnreachableDatabaseDoesNotHoldUpTheSave) {
  // A port on this machine where no database is expected to answer.
  config.database_url = "postgresql://127.0.0.1:9/nothing";
  engine::LogCapture log;
  ps().InitializeFirebase();
  save("9", "Cy");
  // save() runs a single frame, so being in the menu already shows that the save did not wait for
  // a connection.
  EXPECT_EQ(engine.scenes().current(), 1);
  EXPECT_EQ(calls(CallKind::ReportScore), leaderboard(900));
  // The local table gets the entry whatever happens to the database.
  EXPECT_NE(prefs.get_string(names::pref::kHighscoreTable).find(R"({"score":9,"name":"Cy"})"),
            std::string::npos);
}

// A write the database refuses is one line naming the record, not silence.
TEST_F(RunEndTest, ARefusedScoreRecordIsOneLine) {
  config.database_url = "https://nowhere.example/db";  // a database no backend speaks
  ps().InitializeFirebase();
  engine::LogCapture log;
  // The byte 0xFF cannot occur in valid UTF-8. The log line must show it as the four characters
  // \xff, so that the line itself stays readable.
  save("9", "Cy\xff");
  EXPECT_EQ(engine.scenes().current(), 1);
  EXPECT_EQ(log.count("The score record "), 1);
  EXPECT_TRUE(log.contains("/Cy\\xff was not written: "));
}

TEST_F(RunEndTest, ExitToMenuAccountsAndReportsButRecordsNothing) {
  ps().Spawner();
  advance(4.5);
  ps().Spawner();  // the revive menu
  scene->score->text = "30.5";
  ps().ExitToMenu();
  frame();
  EXPECT_EQ(engine.scenes().current(), 1);
  EXPECT_FLOAT_EQ(prefs.get_float(names::pref::kSaveTime), 30.5f);
  EXPECT_EQ(calls(CallKind::SetStepsAtLeast), play_time(30));  // 30.5 ties to even
  EXPECT_EQ(calls(CallKind::ReportScore), leaderboard(3050));
  // Leaving this way counts the play time and reports the score, but adds no table entry, no
  // database record and no slow-motion count.
  EXPECT_EQ(prefs.get_string(names::pref::kHighscoreTable), table_before);
  EXPECT_FALSE(record("Tester", "").has_value());
  EXPECT_FALSE(prefs.has_key(names::pref::kSlomo));
}

TEST_F(RunEndTest, KillsReachTheStoredTotalOnlyThroughSaveTime) {
  enum class Leave { SaveTime, ExitToMenu, Save };
  for (Leave leave : {Leave::SaveTime, Leave::ExitToMenu, Leave::Save}) {
    // Set again on each pass, because the SaveTime pass leaves 13 behind.
    prefs.set_float(names::pref::kKillEnemy, 10.0f);
    scene = std::make_unique<run_test::RunScene>(engine);
    frame();
    for (int n = 0; n < 3; ++n) ps().KilledEnemies();
    scene->score->text = "1";
    switch (leave) {
      case Leave::SaveTime:
        ps().SaveTime();
        break;
      case Leave::ExitToMenu:
        ps().ExitToMenu();
        break;
      case Leave::Save:
        ps().SaveNow();
        break;
    }
    // SaveNow needs this frame to do its work; the check would otherwise run before the save.
    frame();
    // The three kills are counted within the run and join the stored 10 only in SaveTime. The
    // other two ways out leave the total at 10.
    EXPECT_FLOAT_EQ(prefs.get_float(names::pref::kKillEnemy),
                    leave == Leave::SaveTime ? 13.0f : 10.0f);
  }
}

TEST_F(RunEndTest, SurvivalWindowsReportOnlyStrictlyInside) {
  const std::pair<const char*, const char*> cases[] = {
      {"19.99", nullptr},
      {"20", nullptr},
      {"20.01", GPGSIds::achievement_survivor},
      {"20.19", GPGSIds::achievement_survivor},
      {"20.2", nullptr},
      {"100.1", GPGSIds::achievement_century},
      {"200.01", GPGSIds::achievement_insane_gamer},
      {"500.19", GPGSIds::achievement_god_level_candidate},
      {"500.2", nullptr},
      {"not a number", nullptr},
  };
  for (const auto& [text, achievement] : cases) {
    games.clear();
    scene->score->text = text;
    frame();
    frame();
    const Reports expected =
        achievement ? Reports{{achievement, 100.0}, {achievement, 100.0}} : Reports{};
    EXPECT_EQ(calls(CallKind::ReportProgress), expected) << text;
  }
}

TEST_F(RunEndTest, SucceededWindowReportsAndTheShareMarkerCountInAchvmnt) {
  scene->score->text = "20.1";
  frame();
  frame();  // the first report's completion arrives
  // Two reports have gone out by now, but only the first has been answered; the second frame's own
  // report is still pending.
  EXPECT_EQ(ps().achvmnt, 1);
  games.set_succeed(false);
  frame();
  frame();
  // The second count comes from the report sent before set_succeed(false), whose answer arrived
  // one frame later. The failed reports add nothing.
  EXPECT_EQ(ps().achvmnt, 2) << "only the reports that succeeded count";

  // A score of 1 lies in no window, so the only thing that can raise the count now is the share
  // marker.
  scene->score->text = "1";
  const int before = ps().achvmnt;
  prefs.set_int(names::pref::kShared, 1);
  frame();
  EXPECT_EQ(ps().achvmnt, before + 1);
}

TEST_F(RunEndTest, PausingAndResumingReportsPlayTimeAndStoresCountsEachTime) {
  prefs.set_float(names::pref::kSaveTime, 50.0f);
  scene->score->text = "10.5";
  for (int n = 0; n < 4; ++n) {
    scene->slomocount->text = std::to_string(n);
    // Even passes pause and odd ones resume; both have to store the counts and report the play
    // time.
    engine.application_pause(n % 2 == 0);
    EXPECT_EQ(prefs.get_string(names::pref::kSlomo), std::to_string(n));
  }
  Reports expected;
  for (int n = 0; n < 4; ++n) {
    for (const auto& report : play_time(60)) expected.push_back(report);  // 60.5 ties to even
  }
  EXPECT_EQ(calls(CallKind::SetStepsAtLeast), expected);
  // The reported 60.5 is the stored 50 plus the current 10.5, worked out anew each time. The
  // stored total does not move, so repeated pauses cannot add the same run again.
  EXPECT_FLOAT_EQ(prefs.get_float(names::pref::kSaveTime), 50.0f);

  games.clear();
  // Quitting sends the same report as a pause.
  engine.application_quit();
  EXPECT_EQ(calls(CallKind::SetStepsAtLeast), play_time(60));
}

TEST_F(RunEndTest, AScoreLabelThatIsNotANumberRecordsZeroAndSaysSo) {
  engine::LogCapture log;
  // With a comma the whole label is rejected; it is not read as 12.
  scene->score->text = "12,5";
  ps().ExitToMenu();
  EXPECT_FLOAT_EQ(prefs.get_float(names::pref::kSaveTime), 0.0f);
  EXPECT_EQ(calls(CallKind::ReportScore), leaderboard(0));
  bool error = false;
  for (const auto& line : log.lines())
    error |= line.level == engine::LogLevel::Error && line.text.find("12,5") != std::string::npos;
  // The error line must quote the label's text, so that the log shows why a score of zero was
  // recorded.
  EXPECT_TRUE(error);
}

}  // namespace
