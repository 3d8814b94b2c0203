// The pause menu of the game scene, pressed through its own controls.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/number_text.h"
#include "engine/core/random.h"
#include "engine/core/scene_manager.h"
#include "engine/scene/audio_source.h"
#include "engine/ui/ui.h"
#include "game/core/names.h"
#include "game/core/player_spawner.h"
#include "game/frontend/gpgs_ids.h"
#include "tests/game/game_scene_fixture.h"
#include "tests/services/fake_games_service.h"

namespace {

using services::games::RecordingGamesService;
using CallKind = RecordingGamesService::CallKind;
using testing_support::GameSceneFixture;

// Each test starts from a game scene with a quiet arena, taps Pause and checks what the menu's
// controls do to the clock, the music, the turret, the reports or the next run. The recording
// games service is provided before the scene loads, so reports can be read back as calls. Loops
// inside a test carry on from the state the last pass left, so their order matters.
class PauseMenuScene : public GameSceneFixture {
 protected:
  void SetUp() override {
    engine.provide<services::games::GamesService>(&recording);
    // A fixed seed gives the scene the same random choices on every run.
    engine.random().seed(3);
    load(names::scene::kGame);
    quiet_arena();
    frame();
  }
  engine::AudioSource& music() { return component<engine::AudioSource>("Main Camera"); }
  PlayerSpawner& controller() { return component<PlayerSpawner>("PlayerSpawner"); }
  float facing() { return named("Player").transform().rotation(); }

  RecordingGamesService recording{engine.main_thread()};
};

TEST_F(PauseMenuScene, ResumePlaysTheMusicOnlyWithTheSoundSwitchOn) {
  // The pass with sound on has to come first: the second pass turns the switch off and nothing
  // turns it on again.
  for (bool sound_on : {true, false}) {
    SCOPED_TRACE(sound_on ? "sound on" : "sound off");
    tap("Pause");
    EXPECT_EQ(engine.clock().time_scale(), 0.0f);
    EXPECT_TRUE(shown("PauseMenu"));
    // The game clock stands still here, so the fade has to run on real time to finish within this
    // second.
    advance(1.0);
    ASSERT_FALSE(music().is_playing()) << "the music fades out and pauses behind the menu";
    if (!sound_on) {
      tap("SoundSwitch");
      ASSERT_TRUE(shown("SoundOff"));
    }

    tap("Resume");
    EXPECT_EQ(engine.clock().time_scale(), 1.0f);
    EXPECT_FALSE(shown("PauseMenu"));
    EXPECT_TRUE(shown("Pause"));
    EXPECT_EQ(music().is_playing(), sound_on);
    advance(0.5);
    EXPECT_EQ(music().is_playing(), sound_on) << "nothing else restarts it";
  }
}

TEST_F(PauseMenuScene, TurnButtonsHeldWhenTheMenuOpenedStopTurningAfterResume) {
  auto& left = component<engine::Button>("TurnLeft");
  left.pointer_down();
  const float start = facing();
  advance(0.2);
  // Proves that the press really turns the turret; otherwise the final check would pass with a
  // button that does nothing.
  ASSERT_NE(facing(), start) << "the held button turns the turret";
  // The menu covers the button, so its release never arrives.
  tap("Pause");
  tap("Resume");
  // Read after the resume, so that the turning done before the pause does not count.
  const float resumed = facing();
  advance(0.5);
  EXPECT_FLOAT_EQ(facing(), resumed);
}

TEST_F(PauseMenuScene, EveryPressOfTheVibrationSwitchReportsAndTogglesOnce) {
  tap("Pause");
  ASSERT_TRUE(shown("VibrationOn"));
  struct Press {
    bool faces_hidden;  // neither face active: nothing to toggle
    bool on_after;
    std::vector<int> vibrations;
    int cancels;
  };
  // The rows run in order on one open menu. Vibrations and cancels are running totals: the second
  // press adds the 100 and leaves the cancels at 1, and the third changes neither.
  const Press presses[] = {
      {false, false, {}, 1},    // off: a running vibration is cancelled
      {false, true, {100}, 1},  // on: one vibration of 100 ms
      {true, false, {100}, 1},  // no face: reported, nothing else
  };
  recording.set_succeed(false);  // the count grows whatever the service answers
  std::size_t reports = 0;
  for (const Press& press : presses) {
    if (press.faces_hidden) {
      named("VibrationOn").set_active(false);
      named("VibrationOff").set_active(false);
    }
    // Read again before each press, because the counter must grow by exactly one per press.
    const int achvmnt = controller().achvmnt;
    tap("VibrationSwitch");
    ++reports;
    const auto calls = recording.calls_for(GPGSIds::achievement_bug_fixer);
    ASSERT_EQ(calls.size(), reports);
    EXPECT_EQ(calls.back().kind, CallKind::ReportProgress);
    EXPECT_EQ(calls.back().value, 100.0);
    EXPECT_EQ(shown("VibrationOn"), press.on_after);
    EXPECT_EQ(shown("VibrationOff"), !press.on_after && !press.faces_hidden);
    EXPECT_EQ(vibration.requests, press.vibrations);
    EXPECT_EQ(vibration.cancels, press.cancels);
    EXPECT_EQ(controller().achvmnt, achvmnt + 1);
  }
}

TEST_F(PauseMenuScene, RestartLoadsAFreshRunAndRecordsNothing) {
  const std::string table = prefs.get_string(names::pref::kHighscoreTable);
  // Kills give the run something to lose: they must be gone from the new controller and must not
  // reach the stored total.
  for (int n = 0; n < 2; ++n) controller().KilledEnemies();
  tap("Pause");
  // A value that a new run's label cannot show right after the restart, so finding it again would
  // mean the old label survived.
  component<engine::Text>("ScoreText").text = "41";
  // Cleared after the pause, so that the calls checked below come from the restart alone.
  recording.clear();
  const int loads = engine.scenes().loads_done();

  tap("PauseRestart");
  frame();
  // The scene's name is the same before and after, so only the load count shows that it was loaded
  // again.
  EXPECT_EQ(engine.scenes().loads_done(), loads + 1);
  EXPECT_EQ(engine.scenes().current(), names::scene::kGame);
  EXPECT_EQ(controller().k1, 0);
  EXPECT_TRUE(controller().retry);
  EXPECT_FALSE(shown("PauseBackground"));
  EXPECT_EQ(engine.clock().time_scale(), 1.0f);
  EXPECT_NE(component<engine::Text>("ScoreText").text, "41");

  EXPECT_FALSE(prefs.has_key(names::pref::kSaveTime));
  EXPECT_FALSE(prefs.has_key(names::pref::kKillEnemy));
  // Compared with the text read before the run, since the table may already hold something.
  EXPECT_EQ(prefs.get_string(names::pref::kHighscoreTable), table);
  for (CallKind kind : {CallKind::SetStepsAtLeast, CallKind::Increment, CallKind::ReportScore})
    EXPECT_TRUE(recording.calls_of(kind).empty()) << static_cast<int>(kind);
}

TEST_F(PauseMenuScene, TheScoreAfterARestartCountsOnlyTheNewRun) {
  // Text that is not a number fails the test here and reads as -1, so the range checks never work
  // on a missing value.
  const auto score = [&] {
    const std::string text = component<engine::Text>("ScoreText").text;
    const auto seconds = engine::parse_float(text);
    EXPECT_TRUE(seconds) << text;
    return seconds.value_or(-1.0f);
  };
  advance(3.0);
  EXPECT_NEAR(score(), 3.0f, 0.1f);

  tap("Pause");
  advance(1.0);  // frozen behind the menu
  tap("PauseRestart");
  frame();
  // The restart loaded a new arena, which has to be quieted again before two seconds can pass
  // without a hit.
  quiet_arena();
  EXPECT_LT(score(), 0.1f);
  advance(2.0);
  // The game has run for five seconds, this run for two.
  EXPECT_NEAR(score(), 2.0f, 0.1f);
}

}  // namespace
