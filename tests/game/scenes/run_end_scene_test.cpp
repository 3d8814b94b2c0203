// The end of a run as the game scene carries it out: its own controls, its own
// score label, the real local games service and the real cloud database.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/random.h"
#include "engine/core/scene_manager.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "game/core/highscore_data.h"
#include "game/core/highscore_saves.h"
#include "game/core/names.h"
#include "game/core/player_spawner.h"
#include "game/frontend/gpgs_ids.h"
#include "game/scenes/arena_prefabs.h"
#include "tests/game/game_scene_fixture.h"
#include "tests/services/fake_games_service.h"
#include "tests/support/temp_folder.h"

namespace {

using services::games::RecordingGamesService;
using CallKind = RecordingGamesService::CallKind;
using testing_support::GameSceneFixture;

// The order matters: the pause test expects each round of reports to name these three in this
// sequence.
const char* const kPlayTime[] = {GPGSIds::achievement_i_love_this_game,
                                 GPGSIds::achievement_addicted,
                                 GPGSIds::achievement_best_game_ever};

class RunEndScene : public GameSceneFixture {
 protected:
  // A fresh game scene, with the arena quiet so only the test's bullets fly.
  void start_run() {
    // A fixed seed makes each run repeat the same random choices.
    engine.random().seed(11);
    load(names::scene::kGame);
    // Needs the loaded scene, since the spawners are found by name and a missing one throws. It
    // comes before the first frame so that they get no chance to spawn.
    quiet_arena();
    frame();
  }
  // The same, with every games-service call recorded instead of kept.
  void start_recorded_run() {
    // Takes the real service's place before the scene loads, so the scene's components find the
    // recorder. `best_score()` and `steps_of()` still read the real service and tell nothing about
    // such a run.
    engine.provide<services::games::GamesService>(&recording);
    start_run();
  }

  void hit_turret() {
    engine.world().instantiate(arena_prefabs::small_enemy_bullet(), {0.0f, 2.0f}, 180.0f);
    // Stops at the frame in which the turret goes down; the limit of 180 frames turns a miss into
    // a failure instead of an endless loop. `named()` also finds inactive objects, so the check
    // works after the hit.
    for (int i = 0; i < 180 && named("Player").active(); ++i) frame();
    ASSERT_FALSE(named("Player").active()) << "the bullet never reached the turret";
  }
  // The first hit is forgiven; the second opens the revive menu, and Skip
  // leads to the name entry. The game stays frozen from there on.
  void reach_name_entry() {
    hit_turret();
    // Long enough for the turret to return and stop blinking; a bullet that came sooner would not
    // count as the second hit.
    advance(4.5);
    hit_turret();
    ASSERT_TRUE(shown("ReviveMenu"));
    tap("Skip");
    ASSERT_TRUE(shown("EndPanel"));
  }
  // The end of the run takes its score from this label, so writing the text sets the result
  // without playing for that long.
  void set_score(const std::string& text) { component<engine::Text>("ScoreText").text = text; }
  void type_name(const std::string& name) {
    auto& field = component<engine::TextField>("NameField");
    // Cleared first, so the field holds just the typed name whatever was in it before.
    field.text.clear();
    field.type(name);
  }
  // Reads the fixture's own preferences; a test that gives the engine another store has to read
  // that one itself.
  std::vector<HighscoreEntry> highscores() {
    return korvan::read_highscore_table(prefs.get_string(names::pref::kHighscoreTable))
        .table.highscoreEntryList;
  }
  // Everything the cloud database holds under the signed-in player.
  services::cloud::DataSnapshot cloud_records() {
    auto read = cloud->root_reference().child(games->local_user_name()).get_value();
    EXPECT_TRUE(read.wait_for(std::chrono::seconds(10)));
    EXPECT_TRUE(read.is_completed()) << read.error();
    // A failed read has already failed the test above; the empty snapshot only lets the caller go
    // on.
    return read.is_completed() ? read.result() : services::cloud::DataSnapshot();
  }
  std::int32_t steps_of(const char* id) {
    for (const auto& a : games->achievements())
      if (a.id == id) return a.steps;
    // An unknown id fails the test here, so -1 cannot pass for a real count.
    ADD_FAILURE() << "no achievement " << id;
    return -1;
  }
  std::int32_t steps_to_unlock(const char* id) {
    for (const auto& a : games->achievements())
      if (a.id == id) return a.steps_to_unlock;
    return -1;
  }
  std::int64_t best_score() {
    const auto board = games->leaderboard(GPGSIds::leaderboard_best_of_the_best);
    // The first entry is the best one, in hundredths; -1 stands for an empty board, which no score
    // in these tests can equal.
    return board.empty() ? -1 : board.front().score;
  }

  RecordingGamesService recording{engine.main_thread()};
};

TEST_F(RunEndScene, TheLeaderboardGetsTheScoreInHundredths) {
  // Rising scores, so each one is the player's new best on the real board.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"12.3", 1230}, {"12.34", 1234}, {"15", 1500}};
  // The board lives on from case to case while the scene is loaded anew, so a lower score later on
  // would leave the old best in place.
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    start_run();
    reach_name_entry();
    set_score(text);
    type_name("Ann");
    tap("Save");
    EXPECT_EQ(engine.scenes().current(), names::scene::kMenu);
    frame();  // the report's completion
    EXPECT_EQ(best_score(), value);
  }
}

TEST_F(RunEndScene, ALargeTableIsSavedBehindTheFrameAndNothingIsLostAtTheQuit) {
  // Far more than a frame parses: 2,000 entries, scores 0 to 499 four times.
  Highscores big;
  for (int i = 0; i < 2000; ++i)
    big.highscoreEntryList.push_back({static_cast<float>(i % 500), "p" + std::to_string(i)});
  // On a file, so the confirmation says what the disk did.
  testing_support::TempFolder dir;
  // Declared after the folder and so destroyed before it: the database is closed by the time its
  // directory is removed.
  engine::Preferences stored(dir.path / "preferences.sqlite3");
  engine.set_prefs(&stored);
  // Each round writes the 2,000 entries afresh, which is why both expect 2,001 afterwards.
  for (const bool quit_at_once : {false, true}) {
    SCOPED_TRACE(quit_at_once ? "quit before it lands" : "in play");
    stored.set_string(names::pref::kHighscoreTable, korvan::to_json(big));
    // Guards the test itself: a table within this limit would be saved inside the frame, and the
    // path behind it would not be tried.
    ASSERT_GT(stored.get_string(names::pref::kHighscoreTable).size(),
              HighscoreSaves::kInFrameBytes);
    start_run();
    reach_name_entry();
    set_score("250.5");
    type_name("Ann");
    tap("Save");
    ASSERT_EQ(engine.scenes().current(), names::scene::kMenu);
    if (quit_at_once) {
      // No frame is played between the quit and the reading below, so the save must be finished
      // when this call returns.
      engine.application_quit();
    } else {
      const HighscoreSaves* saves = engine.world().find_component<HighscoreSaves>(true);
      ASSERT_NE(saves, nullptr);
      // Waits in real time as well, since the work is done outside the frame; 2,000 rounds of at
      // least 1 ms bound the wait.
      for (int i = 0; i < 2000 && saves->pending(); ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      EXPECT_FALSE(saves->pending());
      frame();
      // Ranked among the entries before it: 249 scores above, four times each.
      EXPECT_TRUE(shown("SaveConfirmation"));
      EXPECT_EQ(component<engine::Text>("SaveConfirmationTitle").text, "SCORE SAVED");
      // The scores 251 to 499 are 249 values, four times each: 996 entries lie ahead of 250.5,
      // which makes it the 997th.
      EXPECT_EQ(component<engine::Text>("SaveConfirmationRank").text,
                "Saved: 997TH in the highscores");
    }
    const std::vector<HighscoreEntry> after =
        korvan::read_highscore_table(stored.get_string(names::pref::kHighscoreTable))
            .table.highscoreEntryList;
    ASSERT_EQ(after.size(), 2001u);
    // The new entry is appended at the end of the stored list; its rank is worked out, not kept as
    // its position.
    EXPECT_EQ(after.back().name, "Ann");
    EXPECT_FLOAT_EQ(after.back().score, 250.5f);
  }
  // `stored` dies with this test, before the fixture is taken down, so the engine must be pointed
  // back at preferences that outlive it.
  engine.set_prefs(&prefs);
}

TEST_F(RunEndScene, PlayTimeAchievementsFollowTheRoundedTotal) {
  // 100.4 stored plus 20.2 from this run is 120.6, which is reported as 121 steps; cutting it off
  // would give 120.
  prefs.set_float(names::pref::kSaveTime, 100.4f);
  start_run();
  reach_name_entry();
  set_score("20.2");
  type_name("Bo");
  tap("Save");
  frame();
  EXPECT_NEAR(prefs.get_float(names::pref::kSaveTime), 120.6f, 1e-4f);
  // The service caps the steps at what unlocks the achievement.
  for (const char* id : kPlayTime)
    EXPECT_EQ(steps_of(id), std::min(121, steps_to_unlock(id))) << id;
  // Checked without the cap: this achievement needs at least 121 steps, so the full rounded total
  // has to show.
  EXPECT_EQ(steps_of(GPGSIds::achievement_addicted), 121);
}

TEST_F(RunEndScene, SurvivorIsReportedOnlyStrictlyInsideItsWindow) {
  start_recorded_run();
  engine.clock().set_time_scale(0.0f);  // the timer no longer writes the label
  // Both ends are outside: 20 and 20.2 report nothing. Inside, each of the two frames reports
  // once, hence 2.
  const std::pair<const char*, std::size_t> cases[] = {
      {"20", 0}, {"20.01", 2}, {"20.19", 2}, {"20.2", 0}};
  for (const auto& [text, reports] : cases) {
    recording.clear();
    set_score(text);
    frame();
    frame();
    // Makes sure that the label still held the tested text, or the count would belong to another
    // score.
    ASSERT_EQ(component<engine::Text>("ScoreText").text, text);
    EXPECT_EQ(recording.calls_for(GPGSIds::achievement_survivor).size(), reports) << text;
  }
}

TEST_F(RunEndScene, PausingAndResumingTheAppReportsPlayTimeAndStoresTheCounts) {
  prefs.set_float(names::pref::kSaveTime, 50.0f);
  start_recorded_run();
  engine.clock().set_time_scale(0.0f);
  set_score("10.25");
  recording.clear();
  int stores = 0;
  // Even rounds pause, odd ones resume, and both must report and store. The counts run from 5 to
  // 8, so a value left from the round before is not taken for a new one.
  for (int n = 0; n < 4; ++n) {
    const std::string count = std::to_string(n + 5);
    component<engine::Text>("SlowMotionCount").text = count;
    component<engine::Text>("DoubleShootCount").text = count;
    engine.application_pause(n % 2 == 0);
    stores += prefs.get_string(names::pref::kSlomo) == count &&
              prefs.get_string(names::pref::kDoubleShoot) == count;
  }
  EXPECT_EQ(stores, 4);
  const auto reports = recording.calls_of(CallKind::SetStepsAtLeast);
  // Four calls with three achievements each. The value is 50 stored plus 10.25 of the current run,
  // 60.25, rounded to 60.
  ASSERT_EQ(reports.size(), 12u);
  for (std::size_t k = 0; k < reports.size(); ++k) {
    EXPECT_EQ(reports[k].id, kPlayTime[k % 3]) << k;
    EXPECT_EQ(reports[k].value, 60) << k;
  }
  // The steps are sent as a total to reach, not as an addition, so repeated pauses do not count
  // the same time twice.
  EXPECT_TRUE(recording.calls_of(CallKind::Increment).empty());
  // The stored total stays at 50: the current run is added only when it ends, or each pause would
  // add it again.
  EXPECT_FLOAT_EQ(prefs.get_float(names::pref::kSaveTime), 50.0f);
}

TEST_F(RunEndScene, ExitToMenuAddsPlayTimeAndReportsButRecordsNoScore) {
  start_run();
  const std::string table_before = prefs.get_string(names::pref::kHighscoreTable);
  reach_name_entry();
  set_score("30.25");
  type_name("Cy");
  tap("ExitToMenu");
  EXPECT_EQ(engine.scenes().current(), names::scene::kMenu);
  frame();
  // The preferences start empty, so the total is this run alone: 30.25 s, sent as 3025 hundredths
  // and as 30 steps.
  EXPECT_FLOAT_EQ(prefs.get_float(names::pref::kSaveTime), 30.25f);
  EXPECT_EQ(best_score(), 3025);
  EXPECT_EQ(steps_of(GPGSIds::achievement_addicted), 30);
  EXPECT_EQ(prefs.get_string(names::pref::kHighscoreTable), table_before);
  // A name was typed, yet this exit must not write it to the cloud either.
  EXPECT_FALSE(cloud_records().exists());
}

TEST_F(RunEndScene, KillsReachTheStoredTotalOnlyThroughThePauseMenusExit) {
  enum class Leave { PauseExit, Save, ExitToMenu };
  const std::pair<Leave, float> cases[] = {
      {Leave::PauseExit, 13.0f}, {Leave::Save, 10.0f}, {Leave::ExitToMenu, 10.0f}};
  for (const auto& [leave, kills] : cases) {
    SCOPED_TRACE(static_cast<int>(leave));
    // Reset for each case, because the first one leaves 13 behind.
    prefs.set_float(names::pref::kKillEnemy, 10.0f);
    start_run();
    auto& controller = component<PlayerSpawner>("PlayerSpawner");
    // Kills are counted by calling the controller directly, so no enemy has to be placed: 10
    // stored plus 3 is 13 where they are added.
    for (int n = 0; n < 3; ++n) controller.KilledEnemies();
    if (leave == Leave::PauseExit) {
      tap("Pause");
      tap("PauseExit");
    } else {
      reach_name_entry();
      type_name("Di");
      tap(leave == Leave::Save ? "Save" : "ExitToMenu");
    }
    EXPECT_EQ(engine.scenes().current(), names::scene::kMenu);
    EXPECT_FLOAT_EQ(prefs.get_float(names::pref::kKillEnemy), kills);
  }
}

TEST_F(RunEndScene, TypedNamesAreStoredVerbatimAsOneNameAndOneKey) {
  // A very long name, characters of several bytes, a path separator, both kinds of quotes and a
  // piece of SQL; each must come back byte for byte.
  const std::string names[] = {std::string(10000, 'x'),
                               "\xF0\x9F\x9A\x80\xF0\x9F\x94\xA5 Zo\xC3\xAB", "a/b",
                               "\"double\" 'single'", "Robert'); DROP TABLE nodes; --"};
  // The cloud records pile up under the same player from name to name, so the expected number of
  // keys grows with each save.
  std::size_t saved = 0;
  for (const std::string& name : names) {
    // Cut to 24 bytes, so the long name does not flood a failure message.
    SCOPED_TRACE(name.substr(0, 24));
    start_run();
    const std::size_t entries = highscores().size();
    reach_name_entry();
    set_score("8.5");
    type_name(name);
    tap("Save");
    ASSERT_EQ(engine.scenes().current(), names::scene::kMenu);
    ++saved;

    const auto table = highscores();
    ASSERT_EQ(table.size(), entries + 1);
    EXPECT_EQ(table.back().name, name);
    EXPECT_FLOAT_EQ(table.back().score, 8.5f);

    const auto records = cloud_records();
    EXPECT_EQ(records.children().size(), saved) << "one new key per save";
    const auto* record = records.child(name);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->value().has_value());
    EXPECT_EQ(record->value()->as_number(), 8.5);
  }
  // Had the slash been read as a separator, the record would lie under a child "a" of its own.
  EXPECT_EQ(cloud_records().child("a"), nullptr) << "\"a/b\" is a key, not a path";
}

TEST_F(RunEndScene, AnUnreachableCloudDatabaseDoesNotHoldUpTheSave) {
  // Set before the scene loads, so everything in the run meets the unreachable database.
  config.database_url = "postgresql://nowhere/db";
  start_run();
  const std::size_t entries = highscores().size();
  reach_name_entry();
  set_score("9.5");
  type_name("Eve");
  tap("Save");
  EXPECT_EQ(engine.scenes().current(), names::scene::kMenu)
      << "loaded at the end of the frame that saved";
  frame();
  // What is kept locally must be complete without the cloud: the table entry, the score of 950
  // hundredths and the play time.
  const auto table = highscores();
  ASSERT_EQ(table.size(), entries + 1);
  EXPECT_EQ(table.back().name, "Eve");
  EXPECT_EQ(best_score(), 950);
  EXPECT_FLOAT_EQ(prefs.get_float(names::pref::kSaveTime), 9.5f);
  // The database really was out of reach: reading the record back fails.
  auto read = cloud->root_reference().child(games->local_user_name()).child("Eve").get_value();
  // Waits for the read to end, so the check below sees a failure and not a request still under
  // way. `cloud_records()` would not do here, as it fails the test when a read fails.
  ASSERT_TRUE(read.wait_for(std::chrono::seconds(10)));
  EXPECT_TRUE(read.is_faulted());
}

}  // namespace
