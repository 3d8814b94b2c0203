/*
 * Takes the turret through its lives in a run scene. The first hit freezes the game and revives by
 * itself, later hits open the revive menu, and that menu revives once until Skip allows it again.
 * Tests cause a hit with a bullet or by calling Spawner, then advance time. The freeze, revive
 * delay and blinking run on real time, because the time scale is 0 for part of them; bullet
 * lifetimes run on game time.
 */
#include <gtest/gtest.h>

#include "engine/core/scene_manager.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keys.h"
#include "game/core/names.h"
#include "tests/game/core/run_scene.h"

namespace {

using run_test::RunFixture;

class PlayerSpawnerTest : public RunFixture {
 protected:
  PlayerSpawner& ps() { return *scene->spawner; }
  float time_scale() const { return engine.clock().time_scale(); }
  // An empty reference counts as not shown, so a removed object passes the hidden checks.
  bool shown(const engine::ObjectRef& o) const { return o && o->active_self(); }

  // The first hit and its automatic revive, run to the end.
  void use_up_first_life() {
    // About 2 s of freeze and 2 s of blinking follow the hit. The 4.5 s cover both, so the next
    // hit counts.
    ps().Spawner();
    advance(4.5);
  }
};

TEST_F(PlayerSpawnerTest, RunStartSetsTheRunUpAndStartsTheCameraInRealTime) {
  EXPECT_TRUE(ps().tryagain);
  EXPECT_TRUE(ps().retry);
  EXPECT_FALSE(ps().savenow);
  EXPECT_EQ(ps().rr.get(), &scene->flags->object());
  EXPECT_FLOAT_EQ(time_scale(), 1.0f);

  engine.clock().set_time_scale(0);  // real time, whatever the game does
  // The checks at 0.15 s and 0.25 s enclose the moment the camera animation starts, even with the
  // game clock stopped.
  advance(0.15);
  EXPECT_FALSE(scene->camerastart->get_bool(names::anim::kStart));
  advance(0.1);
  EXPECT_TRUE(scene->camerastart->get_bool(names::anim::kStart));
}

TEST_F(PlayerSpawnerTest, FirstHitFreezesThenTheTurretComesBackBlinkingAndUnhittable) {
  const float facing = scene->spawn->transform().rotation();
  scene->fire_at_turret();
  step();

  EXPECT_FLOAT_EQ(time_scale(), 0.0f);
  EXPECT_FALSE(scene->player->active_self());
  // As a trigger the collider lets bullets pass. It stays one through the freeze and the blinking,
  // which is how the turret is kept from a second hit.
  EXPECT_TRUE(scene->collider->is_trigger());
  EXPECT_FALSE(scene->fire_button->interactable());
  EXPECT_TRUE(scene->animator->get_bool(names::anim::kTryAgain));
  EXPECT_EQ(scene->hit_sound->plays(), 1);
  EXPECT_FALSE(shown(scene->revivemenu)) << "the first hit opens no menu";
  EXPECT_FALSE(ps().tryagain);

  // 1.9 s and then 2.05 s, just before and just after the 2 s freeze ends.
  advance(1.9);
  EXPECT_FALSE(scene->player->active_self()) << "frozen for 2 s of real time";
  advance(0.15);  // 2.05 s after the hit
  EXPECT_TRUE(scene->player->active_self());
  EXPECT_FLOAT_EQ(time_scale(), 1.0f);
  EXPECT_FALSE(scene->animator->get_bool(names::anim::kTryAgain));
  EXPECT_TRUE(scene->fire_button->interactable());
  EXPECT_NE(scene->spawn->transform().rotation(), facing);
  EXPECT_TRUE(scene->collider->is_trigger());

  // Five transparent and five coloured phases of 0.2 s of real time,
  // starting transparent; an enemy bullet meanwhile passes through.
  std::vector<bool> phases;
  const double back_at = engine.clock().real_time();
  // The limit of 300 frames ends the loop even if the collider never becomes solid again.
  for (int n = 0; n < 300 && scene->collider->is_trigger(); ++n) {
    const bool visible = scene->sprite->color == run_test::kTurretColour;
    // Only changes are recorded, so a phase lasting many frames gives one entry.
    if (phases.empty() || phases.back() != visible) phases.push_back(visible);
    // Well into the blinking, so the bullet arrives while the collider is still a trigger.
    if (n == 30) scene->fire_at_turret();
    frame();
  }
  EXPECT_EQ(phases,
            (std::vector<bool>{false, true, false, true, false, true, false, true, false, true}));
  // Ten phases of 0.2 s make 2 s; the tolerance allows for phases ending on whole frames.
  EXPECT_NEAR(engine.clock().real_time() - back_at, 2.0, 0.25);
  EXPECT_TRUE(scene->player->active_self());
  EXPECT_FALSE(shown(scene->revivemenu)) << "the bullet fired while blinking did not hit";

  scene->fire_at_turret();
  step();
  EXPECT_TRUE(shown(scene->revivemenu)) << "hittable again after the blinking";
}

TEST_F(PlayerSpawnerTest, LaterHitsOpenTheReviveMenuWhichRevivesOncePerRun) {
  use_up_first_life();
  ps().Spawner();
  EXPECT_TRUE(shown(scene->revivemenu));
  EXPECT_TRUE(shown(scene->revivebg));
  EXPECT_FALSE(shown(scene->gamecanvas));
  EXPECT_TRUE(scene->blur->enabled);
  EXPECT_FLOAT_EQ(time_scale(), 0.0f);
  EXPECT_FALSE(scene->player->active_self());
  // Longer than the 2 s after which the first hit revives, so an automatic revive would have shown
  // by now.
  advance(3.0);
  EXPECT_FALSE(scene->player->active_self()) << "no automatic revive after the first";

  ps().R();
  EXPECT_FLOAT_EQ(time_scale(), 0.0f) << "the clock waits for the turret, not the menu";
  EXPECT_FALSE(shown(scene->revivemenu));
  EXPECT_FALSE(shown(scene->revivebg));
  EXPECT_TRUE(shown(scene->gamecanvas));
  EXPECT_FALSE(scene->blur->enabled);
  EXPECT_EQ(scene->revive_sound->plays(), 1);
  advance(0.15);
  EXPECT_FALSE(scene->player->active_self());
  advance(0.1);
  EXPECT_TRUE(scene->player->active_self()) << "back 0.2 s of real time later";
  EXPECT_FLOAT_EQ(time_scale(), 1.0f) << "and time runs again with it";
  // Enough for the 2 s of blinking, after which the turret can be hit again.
  advance(2.4);
  EXPECT_FALSE(scene->collider->is_trigger());

  // A third hit: the menu again, but its revive is used up.
  ps().Spawner();
  EXPECT_TRUE(shown(scene->revivemenu));
  // With the revive spent, the request only swaps the menu's contents: a text and the restart
  // control appear, the menu stays open and the clock stays stopped.
  ps().ReviveOn();
  EXPECT_FALSE(shown(scene->r));
  EXPECT_TRUE(shown(scene->revivetext));
  EXPECT_TRUE(shown(scene->restart));
  EXPECT_TRUE(shown(scene->revivemenu));
  EXPECT_FLOAT_EQ(time_scale(), 0.0f);
  advance(1.0);
  EXPECT_FALSE(scene->player->active_self());
  // Still the one play from the earlier revive; a refused one makes no sound.
  EXPECT_EQ(scene->revive_sound->plays(), 1);
}

TEST_F(PlayerSpawnerTest, TurnButtonsHeldAtTheHitAreReleasedByTheRevive) {
  // Both buttons go down and neither comes up, so the revive must clear them itself.
  scene->turn->OnPointerDownR();
  scene->turn->OnPointerDownL();
  use_up_first_life();
  EXPECT_FALSE(scene->turn->right);
  EXPECT_FALSE(scene->turn->left);
}

TEST_F(PlayerSpawnerTest, SkipStoresTheCountsAndLeavesTheMenuWithAReviveAgain) {
  use_up_first_life();
  ps().Spawner();
  ps().R();
  // The 0.2 s delay plus 2 s of blinking end before this, so the next Spawner call is a real hit.
  advance(2.5);
  ps().Spawner();
  ps().Revive();  // used up: only the restart is offered
  scene->slomocount->text = "4";
  scene->doubleshootcount->text = "0";
  scene->ttext->set_active(true);

  ps().Skip();
  EXPECT_EQ(prefs.get_string(names::pref::kSlomo), "4");
  EXPECT_EQ(prefs.get_string(names::pref::kDoubleShoot), "0");
  EXPECT_TRUE(ps().retry);
  EXPECT_TRUE(shown(scene->i));
  for (const auto* hidden :
       {&scene->restart, &scene->revivetext, &scene->ttext, &scene->tex, &scene->revivebutton}) {
    EXPECT_FALSE(shown(*hidden)) << (*hidden)->name();
  }
  // Skip does not resume the run. The menu stays open with the clock stopped until the revive is
  // used.
  EXPECT_TRUE(shown(scene->revivemenu));
  EXPECT_FLOAT_EQ(time_scale(), 0.0f);

  ps().Revive();  // Skip gave the revive back
  advance(0.3);
  EXPECT_TRUE(scene->player->active_self());
}

TEST_F(PlayerSpawnerTest, RetryEndShowsTheAdvertisementNoticeOncePerFailure) {
  scene->flags->adsfailed = true;
  ps().RetryEnd();
  EXPECT_TRUE(shown(scene->ttext));
  EXPECT_EQ(scene->notice->text, "Ads failed to load. Try again !!");
  EXPECT_FALSE(scene->flags->adsfailed);
  // The first call cleared the failure flag, so this one finds nothing to report and hides the
  // notice.
  ps().RetryEnd();
  EXPECT_FALSE(shown(scene->ttext));
}

TEST_F(PlayerSpawnerTest, PlayerBulletsLiveTwoSecondsOfGameTime) {
  auto& bullet = engine.world().create("bullet");
  // The tag is all that marks this object as a player bullet; it has no other component added.
  bullet.set_tag(names::tag::kBullet);
  const engine::ObjectRef ref(bullet);
  advance(1.0);
  ASSERT_TRUE(ref);
  ps().Exit();  // paused: game time stands still
  advance(5.0);
  EXPECT_TRUE(ref) << "no bullet is removed at time scale 0";
  EXPECT_EQ(ps().kill.size(), 1u);
  engine.clock().set_time_scale(1);
  // 1 s before the pause and 0.95 s after it make 1.95 s of game time, and the next step brings
  // 2.05 s. The 5 s spent paused do not count.
  advance(0.95);
  EXPECT_TRUE(ref);
  advance(0.1);
  EXPECT_FALSE(ref);
}

TEST_F(PlayerSpawnerTest, KeyRDeletesTheStoredPlayTimeOnlyAsADevelopmentKey) {
  for (bool dev : {false, true}) {
    prefs.set_float(names::pref::kSaveTime, 42.5f);
    engine.input().set_dev_keys(dev);
    engine.input().key_down(engine::Key::R);
    frame();
    // Released so that the second round sees a new press and not a key still held.
    engine.input().key_up(engine::Key::R);
    EXPECT_EQ(prefs.has_key(names::pref::kSaveTime), !dev) << "dev keys " << dev;
  }
}

TEST_F(PlayerSpawnerTest, ExitPausesAndRestartLoadsAFreshRun) {
  ps().Exit();
  EXPECT_FLOAT_EQ(time_scale(), 0.0f);
  EXPECT_TRUE(shown(scene->pausemenu));

  ps().KilledEnemies();
  ps().Spawner();
  const lbingame* flags = lbingame::instance;
  // Scene 2 is registered with a builder that replaces the fixture's scene, so ps() below refers
  // to the spawner of the new run and not to the one being left.
  engine.scenes().add(2,
                      [&](engine::Engine& e) { scene = std::make_unique<run_test::RunScene>(e); });
  ps().Restart();
  frame();
  frame();
  EXPECT_EQ(engine.scenes().current(), 2);
  EXPECT_EQ(lbingame::instance, flags)
      << "the flag holder outlives the load; the new copy removes itself";
  // The new spawner has to find the flag holder that survived the load, not the copy built with
  // its own scene.
  EXPECT_EQ(ps().rr.get(), &flags->object());
  EXPECT_EQ(ps().k1, 0);
  EXPECT_TRUE(ps().tryagain);
  EXPECT_TRUE(ps().retry);
  EXPECT_FLOAT_EQ(time_scale(), 1.0f);
}

}  // namespace
