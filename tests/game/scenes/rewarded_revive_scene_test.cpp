// The rewarded revive as the game scene wires it: `AdmobRewarded` on "Ads",
// granted while the revive menu is open after a real hit.
#include <gtest/gtest.h>

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/scene/audio_source.h"
#include "engine/scene/components.h"
#include "engine/ui/ui.h"
#include "game/arena/player.h"
#include "game/core/names.h"
#include "game/online/admob_rewarded.h"
#include "game/scenes/arena_prefabs.h"
#include "tests/game/game_scene_fixture.h"

namespace {

using testing_support::GameSceneFixture;

class RewardedReviveScene : public GameSceneFixture {
 protected:
  void SetUp() override {
    engine.random().seed(7);
    load(names::scene::kGame);
    quiet_arena();
    frame();
  }
  void hit_turret() {
    engine.world().instantiate(arena_prefabs::small_enemy_bullet(), {0.0f, 2.0f}, 180.0f);
    for (int i = 0; i < 180 && named("Player").active(); ++i) frame();
    ASSERT_FALSE(named("Player").active()) << "the bullet never reached the turret";
  }
  // After the forgiven first hit and its blinking, a hit opens the menu.
  void open_revive_menu() {
    hit_turret();
    advance(4.5);
    hit_turret();
    ASSERT_TRUE(shown("ReviveMenu"));
  }
  AdmobRewarded& rewarded() { return component<AdmobRewarded>("Ads"); }
  int revive_sounds() { return component<engine::AudioSource>("ReviveSound").plays(); }
};

TEST_F(RewardedReviveScene, TwoGrantsBeforeTheNextFrameReviveOnce) {
  open_revive_menu();
  const int sounds = revive_sounds();
  component<Player>("Player").left = true;  // a finger was on the turn button
  rewarded().UserChoseToWatchAd();
  rewarded().UserChoseToWatchAd();
  frame();

  EXPECT_EQ(revive_sounds(), sounds + 1);
  EXPECT_FALSE(rewarded().willrevive);
  EXPECT_FALSE(shown("ReviveMenu"));
  EXPECT_FALSE(shown("ReviveBackground"));
  EXPECT_TRUE(shown("GameCanvas"));
  EXPECT_FALSE(component<engine::BlurEffect>("Main Camera").enabled);
  EXPECT_EQ(engine.clock().time_scale(), 0.0f) << "the clock waits for the turret";
  // The next death offers only the restart (set now, seen when the menu opens).
  EXPECT_FALSE(named("Revive").active_self());
  EXPECT_TRUE(named("ReviveText").active_self());
  EXPECT_TRUE(named("Restart").active_self());

  advance(0.3);
  EXPECT_TRUE(named("Player").active()) << "back 0.2 s of real time after the grant";
  EXPECT_EQ(engine.clock().time_scale(), 1.0f);
  EXPECT_FALSE(component<Player>("Player").left) << "its turn buttons are released";
  EXPECT_TRUE(component<engine::Collider2D>("Player").is_trigger()) << "blinking";
  advance(2.2);
  EXPECT_FALSE(component<engine::Collider2D>("Player").is_trigger());
  EXPECT_EQ(revive_sounds(), sounds + 1) << "the second grant was the same grant";
}

TEST_F(RewardedReviveScene, AGrantAfterTheReviveIsUsedOnlyLeavesTheRestart) {
  open_revive_menu();
  rewarded().UserChoseToWatchAd();
  frame();
  advance(2.6);
  hit_turret();
  ASSERT_TRUE(shown("ReviveMenu"));
  // Show the full offer again, so the second grant's own effect is seen.
  named("Revive").set_active(true);
  named("ReviveText").set_active(false);
  named("Restart").set_active(false);
  const int sounds = revive_sounds();

  rewarded().UserChoseToWatchAd();
  frame();
  advance(0.5);
  EXPECT_FALSE(shown("Revive"));
  EXPECT_TRUE(shown("ReviveText"));
  EXPECT_TRUE(shown("Restart"));
  EXPECT_TRUE(shown("ReviveMenu")) << "no second revive";
  EXPECT_EQ(engine.clock().time_scale(), 0.0f);
  EXPECT_FALSE(named("Player").active());
  EXPECT_EQ(revive_sounds(), sounds);
}

}  // namespace
