// A run as a player who wants a better score plays it: every way of getting
// the clock to run behind a menu or without a turret, and the power-ups.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "game/core/names.h"
#include "game/core/player_spawner.h"
#include "game/scenes/arena_prefabs.h"
#include "tests/game/game_scene_fixture.h"

namespace {

using testing_support::GameSceneFixture;

class RunIntegrity : public GameSceneFixture {
 protected:
  void SetUp() override {
    engine.input().bind("slow", {engine::Key::L});
    engine.input().bind("double", {engine::Key::U});
    engine.input().bind("swap", {engine::Key::K});
    engine.random().seed(5);
    load(names::scene::kGame);
    quiet_arena();
    frame();
  }
  PlayerSpawner& controller() { return component<PlayerSpawner>("PlayerSpawner"); }
  std::string score_text() { return component<engine::Text>("ScoreText").text; }
  float score() { return std::stof(score_text()); }
  void shoot_at_turret() {
    engine.world().instantiate(arena_prefabs::small_enemy_bullet(), {0.0f, 2.0f}, 180.0f);
  }
  bool run_until_hit(double seconds = 3.0) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      frame();
      if (!named("Player").active()) return true;
    }
    return false;
  }
  void press(engine::Key k) {
    engine.input().key_down(k);
    frame();
    engine.input().key_up(k);
    frame();
  }
  // The first hit's freeze is under way.
  void first_hit() {
    shoot_at_turret();
    ASSERT_TRUE(run_until_hit());
    ASSERT_EQ(engine.clock().time_scale(), 0.0f);
  }
};

TEST_F(RunIntegrity, PausingDuringTheFreezeKeepsTheArenaFrozenUntilResume) {
  first_hit();
  const std::string frozen_at = score_text();
  tap("Pause");
  ASSERT_TRUE(shown("PauseBackground"));
  advance(3.0);  // the automatic revive brings the turret back meanwhile
  EXPECT_TRUE(named("Player").active_self());
  EXPECT_EQ(engine.clock().time_scale(), 0.0f) << "nothing runs behind the pause menu";
  shoot_at_turret();
  advance(2.0);
  EXPECT_TRUE(named("Player").active_self()) << "no bullet moves behind the menu";
  EXPECT_EQ(score_text(), frozen_at);
  tap("Resume");
  EXPECT_EQ(engine.clock().time_scale(), 1.0f);
}

TEST_F(RunIntegrity, ResumingWhileTheTurretIsStillDownWaitsForItsReturn) {
  first_hit();
  tap("Pause");
  tap("Resume");
  EXPECT_EQ(engine.clock().time_scale(), 0.0f) << "the turret is not back yet";
  const std::string frozen_at = score_text();
  advance(1.0);
  EXPECT_EQ(score_text(), frozen_at);
  advance(1.2);
  EXPECT_TRUE(named("Player").active_self());
  EXPECT_EQ(engine.clock().time_scale(), 1.0f);
}

TEST_F(RunIntegrity, PausingJustAfterAMenuReviveKeepsTheClockStopped) {
  first_hit();
  advance(4.5);  // back and solid again
  shoot_at_turret();
  ASSERT_TRUE(run_until_hit());
  ASSERT_TRUE(shown("ReviveMenu"));
  tap("Revive");
  tap("Pause");  // within the revive's first 0.2 s
  advance(1.0);
  EXPECT_TRUE(named("Player").active_self());
  EXPECT_EQ(engine.clock().time_scale(), 0.0f);
  tap("Resume");
  EXPECT_EQ(engine.clock().time_scale(), 1.0f);
}

TEST_F(RunIntegrity, SlowMotionDuringTheFreezeDoesNotCutItShort) {
  first_hit();
  const std::string frozen_at = score_text();
  tap("SlowMotion");
  EXPECT_EQ(engine.clock().time_scale(), 0.0f);
  press(engine::Key::L);
  EXPECT_EQ(engine.clock().time_scale(), 0.0f);
  advance(1.5);
  EXPECT_EQ(score_text(), frozen_at) << "the score does not run without a turret";
}

TEST_F(RunIntegrity, ActionKeysDoNothingBehindThePauseMenu) {
  component<engine::Text>("SlowMotionCount").text = "2";
  component<engine::Text>("DoubleShootCount").text = "2";
  tap("Pause");
  const float facing = named("Player").transform().rotation();
  for (engine::Key k : {engine::Key::L, engine::Key::U, engine::Key::Space, engine::Key::K}) {
    press(k);
  }
  EXPECT_EQ(engine.clock().time_scale(), 0.0f);
  EXPECT_EQ(component<engine::Text>("SlowMotionCount").text, "2");
  EXPECT_EQ(component<engine::Text>("DoubleShootCount").text, "2");
  EXPECT_EQ(engine.world().count_with_tag(names::tag::kBullet), 0u);
  EXPECT_EQ(named("Player").transform().rotation(), facing);
  EXPECT_TRUE(shown("PauseBackground"));
}

TEST_F(RunIntegrity, TheScoreIsTheTimeTheTurretWasAlive) {
  advance(3.0);
  first_hit();
  advance(2.0);  // frozen: 2 s of real time, no score
  advance(2.5);  // back, blinking and solid again
  shoot_at_turret();
  ASSERT_TRUE(run_until_hit());
  advance(5.0);  // the revive menu stays open
  tap("Skip");
  // Alive: 3 s, about 0.4 s until the first bullet landed, 2.5 s after the
  // revive and the last bullet's flight; nothing while down or in the menu.
  const float alive = engine.clock().level_time();
  EXPECT_NEAR(score(), alive, 0.011f);
  EXPECT_LT(score(), 3.0f + 0.6f + 2.5f + 0.6f);
}

TEST_F(RunIntegrity, ThreeDoubleShotsAtAnEnemyKillIt) {
  component<engine::Text>("DoubleShootCount").text = "3";
  engine.world().instantiate(arena_prefabs::small_enemy(), {0, 0}, 0.0f);
  frame();
  tap("DoubleShoot");
  for (int shot = 0; shot < 3; ++shot) {
    tap("Fire");
    advance(0.1);
    if (shot == 0) {
      EXPECT_EQ(engine.world().count_with_tag(names::tag::kBullet), 2u)
          << "the two muzzles' bullets must not remove each other";
    }
    advance(0.3);
  }
  advance(1.0);
  EXPECT_EQ(engine.world().count_with_tag(names::tag::kEnemy), 0u);
  EXPECT_EQ(controller().k1, 1);
}

TEST_F(RunIntegrity, TappingTwentyTimesASecondKeepsEveryBullet) {
  // A new bullet stands still until its first frame, so three frames between
  // taps can leave a single step's flight, 0.18 units, between two bullets.
  for (int n = 0; n < 8; ++n) {
    tap("Fire");
    frame();
  }
  EXPECT_EQ(engine.world().count_with_tag(names::tag::kBullet), 8u);
}

TEST_F(RunIntegrity, ASpentPowerUpIsStoredAtOnceAndARestartGivesNothingBack) {
  prefs.set_string(names::pref::kSlomo, "3");
  prefs.set_string(names::pref::kDoubleShoot, "3");
  load(names::scene::kGame);
  quiet_arena();
  frame();
  tap("SlowMotion");
  tap("DoubleShoot");
  EXPECT_EQ(prefs.get_string(names::pref::kSlomo), "2");
  EXPECT_EQ(prefs.get_string(names::pref::kDoubleShoot), "2");
  tap("Pause");
  tap("PauseRestart");
  frame();
  EXPECT_EQ(component<engine::Text>("SlowMotionCount").text, "2");
  EXPECT_EQ(component<engine::Text>("DoubleShootCount").text, "2");
}

}  // namespace
