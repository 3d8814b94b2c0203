/*
 * Drives the pause menu inside a run scene. The fixture opens the menu, then each test calls the
 * menu's methods as its buttons would and checks the objects shown, the clock, the sound, the
 * vibration requests, the preferences and the recorded calls to the game service. Effects that
 * belong to the next update, such as a scene change, are checked only after a frame.
 */
#include <gtest/gtest.h>

#include "engine/core/scene_manager.h"
#include "game/core/names.h"
#include "game/frontend/gpgs_ids.h"
#include "tests/game/core/run_scene.h"

namespace {

using run_test::CallKind;
using run_test::RunFixture;

class PauseMenuTest : public RunFixture {
 protected:
  // Opened as the pause control opens it.
  PauseMenuTest() {
    // Exit stops the clock and shows the menu, but the blur is switched on separately. The frame
    // then lets the open menu do its first update.
    scene->spawner->Exit();
    scene->blur->enabled = true;
    frame();
  }
  PauseMenu& menu() { return *scene->pause_menu; }
};

TEST_F(PauseMenuTest, WhileOpenTheTryAgainControlStaysHidden) {
  EXPECT_FALSE(scene->tryagain_button->active_self());
  // Switched on by hand to show that the menu hides it again on each update, not just once on
  // opening.
  scene->tryagain_button->set_active(true);
  frame();
  EXPECT_FALSE(scene->tryagain_button->active_self());
}

TEST_F(PauseMenuTest, ResumeFollowsTheSoundSwitch) {
  for (bool sound_on : {true, false}) {
    menu().SoundOn->set_active(sound_on);
    menu().SoundOff->set_active(!sound_on);
    menu().a->pause();
    // Resume closed the menu in the previous round, so the paused state is set up again by hand.
    scene->pausemenu->set_active(true);
    scene->gamecanvas->set_active(false);
    engine.clock().set_time_scale(0);

    menu().Resume();
    EXPECT_EQ(menu().a->is_playing(), sound_on);
    EXPECT_FALSE(scene->blur->enabled);
    EXPECT_FALSE(scene->pausemenu->active_self());
    EXPECT_TRUE(scene->tryagain_button->active_self());
    EXPECT_TRUE(scene->gamecanvas->active_self());
    EXPECT_FLOAT_EQ(engine.clock().time_scale(), 1.0f);
  }
}

TEST_F(PauseMenuTest, TurnButtonsHeldWhenTheMenuOpenedStopTurningOnResume) {
  // No pointer-up follows, so Resume itself has to release the button. Otherwise the turret would
  // go on turning during the 0.5 s below.
  scene->turn->OnPointerDownR();
  menu().Resume();
  const float facing = scene->player->transform().rotation();
  advance(0.5);
  EXPECT_FLOAT_EQ(scene->player->transform().rotation(), facing);
}

TEST_F(PauseMenuTest, SoundSwitchToggles) {
  menu().a->play();
  menu().SoundChange();
  EXPECT_FALSE(menu().SoundOn->active_self());
  EXPECT_TRUE(menu().SoundOff->active_self());
  EXPECT_FALSE(menu().a->is_playing());
  menu().SoundChange();
  EXPECT_TRUE(menu().SoundOn->active_self());
  EXPECT_FALSE(menu().SoundOff->active_self());
  EXPECT_TRUE(menu().a->is_playing());
}

TEST_F(PauseMenuTest, VibrationSwitchReportsOnEveryPress) {
  // The two faces are set independently, so the state with neither shown can be tested as well.
  // The vibrations are durations in milliseconds.
  struct Case {
    bool von, voff;
    bool von_after, voff_after;
    std::vector<int> vibrations;
    int cancels;
  };
  const Case cases[] = {
      {true, false, false, true, {}, 1},     // switched off: a running vibration stops
      {false, true, true, false, {100}, 0},  // switched on: one 100 ms vibration
      {false, false, false, false, {}, 0},   // neither face: nothing toggles
  };
  for (const Case& c : cases) {
    games.clear();
    vibration.requests.clear();
    vibration.cancels = 0;
    menu().Von->set_active(c.von);
    menu().Voff->set_active(c.voff);
    // Read anew in each round, because all rounds share one scene and the count keeps growing.
    const int achvmnt = scene->spawner->achvmnt;
    games.set_succeed(!c.von);  // the count grows whatever the outcome

    menu().VibrateChange();
    // The report is sent on every press, including the one that toggles nothing.
    EXPECT_EQ(
        calls(CallKind::ReportProgress),
        (std::vector<std::pair<std::string, double>>{{GPGSIds::achievement_bug_fixer, 100.0}}));
    EXPECT_EQ(menu().Von->active_self(), c.von_after);
    EXPECT_EQ(menu().Voff->active_self(), c.voff_after);
    EXPECT_EQ(vibration.requests, c.vibrations);
    EXPECT_EQ(vibration.cancels, c.cancels);
    frame();
    EXPECT_EQ(scene->spawner->achvmnt, achvmnt + 1);
  }
}

TEST_F(PauseMenuTest, ExitRecordsTheRunAndGoesToTheMenu) {
  prefs.set_float(names::pref::kSaveTime, 1.0f);
  scene->score->text = "41";
  scene->spawner->KilledEnemies();
  scene->spawner->KilledEnemies();
  menu().Exit();
  frame();
  EXPECT_EQ(engine.scenes().current(), 1);
  // The stored time is a running total: 1 from before plus the 41 on the score label gives 42.
  EXPECT_FLOAT_EQ(prefs.get_float(names::pref::kSaveTime), 42.0f);
  EXPECT_FLOAT_EQ(prefs.get_float(names::pref::kKillEnemy), 2.0f);
  // The leaderboard gets this run alone, times 100: 41 becomes 4100, and the earlier second is not
  // included.
  EXPECT_EQ(
      calls(CallKind::ReportScore),
      (std::vector<std::pair<std::string, double>>{{GPGSIds::leaderboard_best_of_the_best, 4100}}));
}

TEST_F(PauseMenuTest, RestartRecordsNothing) {
  scene->score->text = "41";
  menu().Restart();
  EXPECT_FALSE(scene->blur->enabled);
  EXPECT_FALSE(scene->pausemenu->active_self());
  EXPECT_TRUE(scene->gamecanvas->active_self());
  frame();
  EXPECT_EQ(engine.scenes().current(), 2);
  // The score label held 41, yet no time is stored and the game service is not called: a restarted
  // run does not count.
  EXPECT_FALSE(prefs.has_key(names::pref::kSaveTime));
  EXPECT_TRUE(games.calls().empty());
}

TEST_F(PauseMenuTest, SaveDataStoresTheCountLabels) {
  scene->slomocount->text = "9";
  scene->doubleshootcount->text = "11";
  menu().SaveData();
  // The label texts are stored as strings, so they must be read back with get_string.
  EXPECT_EQ(prefs.get_string(names::pref::kSlomo), "9");
  EXPECT_EQ(prefs.get_string(names::pref::kDoubleShoot), "11");
}

}  // namespace
