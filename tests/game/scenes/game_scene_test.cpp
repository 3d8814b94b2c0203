// The game scene as a player meets it: its own objects, controls and wiring.
#include <gtest/gtest.h>

#include "engine/core/random.h"
#include "engine/core/scene_manager.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keys.h"
#include "engine/physics/physics.h"
#include "engine/scene/audio_source.h"
#include "engine/scene/components.h"
#include "game/core/highscore_data.h"
#include "game/core/names.h"
#include "game/core/player_spawner.h"
#include "game/frontend/gpgs_ids.h"
#include "game/scenes/arena_prefabs.h"
#include "tests/game/game_scene_fixture.h"

namespace {

using testing_support::GameSceneFixture;

class GameScene : public GameSceneFixture {
 protected:
  // The seed is set before loading so the scene draws the same random numbers on every run. The
  // spawners are found by name, so they can be stopped only after the load, and that happens
  // before the first frame.
  void SetUp() override {
    engine.random().seed(11);
    load(names::scene::kGame);
    quiet_arena();
    frame();
  }
  // A small enemy's bullet 2 units above the turret, flying at it.
  void shoot_at_turret() {
    engine.world().instantiate(arena_prefabs::small_enemy_bullet(), {0.0f, 2.0f}, 180.0f);
  }
  // Frames until the turret is hit (at most `seconds` of real time).
  bool run_until_hit(double seconds = 3.0) {
    // Looked up once and watched while it goes inactive. At 60 frames a second the default 3 s
    // allows 180 frames. The turret has to be active at the call, or the first frame already
    // counts as a hit.
    auto& turret = named("Player");
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      frame();
      if (!turret.active()) return true;
    }
    return false;
  }
  float spawn_rotation() { return named("Spawn").transform().rotation(); }
  bool turret_is_trigger() { return component<engine::Collider2D>("Player").is_trigger(); }
  PlayerSpawner& controller() { return component<PlayerSpawner>("PlayerSpawner"); }
};

TEST_F(GameScene, FirstHitFreezesThenTheTurretComesBackBlinkingAndUnhittable) {
  const float facing = spawn_rotation();
  shoot_at_turret();
  ASSERT_TRUE(run_until_hit());
  EXPECT_EQ(engine.clock().time_scale(), 0.0f);
  EXPECT_FALSE(shown("ReviveMenu")) << "the first hit opens no menu";
  EXPECT_TRUE(component<engine::Animator>("Player").get_bool(names::anim::kTryAgain));
  EXPECT_TRUE(shown("TryAgainText"));
  EXPECT_FALSE(component<engine::Button>("Fire").interactable());

  // The clock's scale is 0, so these seconds are real time: 1.9 s falls just short of the 2 s
  // freeze and the next 0.2 s passes it.
  advance(1.9);
  EXPECT_FALSE(named("Player").active()) << "still frozen before 2 s of real time";
  advance(0.2);
  EXPECT_TRUE(named("Player").active());
  EXPECT_EQ(engine.clock().time_scale(), 1.0f);
  EXPECT_NE(spawn_rotation(), facing) << "a revived turret faces a new way";
  EXPECT_TRUE(turret_is_trigger()) << "blinking: bullets pass through";

  // A bullet during the blinking does not stop the run.
  shoot_at_turret();
  advance(1.0);
  EXPECT_TRUE(named("Player").active());
  // With the second above this makes 2.2 s since the turret was seen back, which is past the 2 s
  // of blinking.
  advance(1.2);
  EXPECT_FALSE(turret_is_trigger()) << "solid again after 2 s of blinking";
  EXPECT_EQ(component<engine::SpriteRenderer>("Player").color, engine::Color::white());
}

TEST_F(GameScene, LaterHitsOpenTheReviveMenuAndOneMenuReviveIsAllowed) {
  shoot_at_turret();
  ASSERT_TRUE(run_until_hit());
  advance(4.5);  // automatic revive and its blinking
  shoot_at_turret();
  ASSERT_TRUE(run_until_hit());
  EXPECT_TRUE(shown("ReviveMenu"));
  EXPECT_TRUE(shown("ReviveBackground"));
  EXPECT_FALSE(shown("GameCanvas"));
  EXPECT_TRUE(component<engine::BlurEffect>("Main Camera").enabled);
  EXPECT_EQ(engine.clock().time_scale(), 0.0f);

  // The tap plays two frames, about 0.03 s, so the menu is already closed while the 0.2 s wait for
  // the turret is still running.
  tap("Revive");
  EXPECT_FALSE(shown("ReviveMenu"));
  EXPECT_FALSE(component<engine::BlurEffect>("Main Camera").enabled);
  EXPECT_EQ(engine.clock().time_scale(), 0.0f) << "the clock waits for the turret";
  advance(0.3);
  EXPECT_TRUE(named("Player").active()) << "back 0.2 s of real time after the revive";
  EXPECT_EQ(engine.clock().time_scale(), 1.0f);

  // Outlasts the 2 s of blinking; a bullet fired earlier would pass through the turret and no hit
  // would come.
  advance(2.5);
  shoot_at_turret();
  ASSERT_TRUE(run_until_hit());
  EXPECT_TRUE(shown("ReviveMenu"));
  // The second request leaves the menu open and swaps the revive button for the text and the
  // restart.
  tap("Revive");
  EXPECT_TRUE(shown("ReviveMenu")) << "the menu revive is used up";
  EXPECT_FALSE(shown("Revive"));
  EXPECT_TRUE(shown("ReviveText"));
  EXPECT_TRUE(shown("Restart"));
  EXPECT_EQ(engine.clock().time_scale(), 0.0f);
}

TEST_F(GameScene, SkipStoresTheCountsShowsTheNameEntryAndAllowsARevive) {
  shoot_at_turret();
  ASSERT_TRUE(run_until_hit());
  advance(4.5);
  shoot_at_turret();
  ASSERT_TRUE(run_until_hit());
  // Uses up the one menu revive, so the third hit below leaves a run that could not be revived
  // without Skip setting retry again.
  tap("Revive");
  advance(3.0);
  shoot_at_turret();
  ASSERT_TRUE(run_until_hit());

  // The counts are set by hand to two different values, so storing one under the other's key would
  // show.
  component<engine::Text>("SlowMotionCount").text = "3";
  component<engine::Text>("DoubleShootCount").text = "7";
  tap("Skip");
  EXPECT_EQ(prefs.get_string(names::pref::kSlomo), "3");
  EXPECT_EQ(prefs.get_string(names::pref::kDoubleShoot), "7");
  EXPECT_TRUE(shown("EndPanel"));
  EXPECT_TRUE(shown("ReviveMenu"));
  EXPECT_FALSE(shown("ReviveOffer"));
  EXPECT_EQ(engine.clock().time_scale(), 0.0f);
  EXPECT_TRUE(controller().retry);
  // Calls the controller directly, since Skip has hidden the offer. That the menu closes proves
  // the flag is honoured and not merely set.
  controller().R();
  EXPECT_FALSE(shown("ReviveMenu")) << "retry is set again, so a revive request revives";
  advance(0.3);
  EXPECT_TRUE(named("Player").active());
  EXPECT_EQ(engine.clock().time_scale(), 1.0f);
}

TEST_F(GameScene, HeldTurnButtonsAndTheAxisTurnByRotPerStep) {
  auto& turret = named("Player");
  const float start = turret.transform().local_rotation();
  auto& left = component<engine::Button>("TurnLeft");
  left.pointer_down();
  // The turn is measured against the fixed steps that really ran, not against an assumed rate: 50
  // steps, for example, would give 50 * -3.6 = -180 degrees.
  const auto steps_before = engine.fixed_steps_run();
  advance(1.0);
  const auto steps = static_cast<float>(engine.fixed_steps_run() - steps_before);
  EXPECT_NEAR(turret.transform().local_rotation() - start, -3.6f * steps, 1e-3);
  // The right button cancels the left; the axis still turns.
  auto& right = component<engine::Button>("TurnRight");
  // Left is still held down here, so the unchanged angle afterwards comes from the two buttons
  // cancelling each other.
  right.pointer_down();
  const float held = turret.transform().local_rotation();
  advance(0.5);
  EXPECT_NEAR(turret.transform().local_rotation(), held, 1e-3);
  engine.input().key_down(engine::Key::A);
  // Counted anew from the key press. Both buttons remain held, so the whole turn measured below
  // comes from the axis, at the same 3.6 degrees a step.
  const auto before_axis = engine.fixed_steps_run();
  advance(0.5);
  EXPECT_NEAR(turret.transform().local_rotation() - held,
              -3.6f * static_cast<float>(engine.fixed_steps_run() - before_axis), 1e-3);
  engine.input().key_up(engine::Key::A);
  left.pointer_up(true);
  right.pointer_up(true);
}

TEST_F(GameScene, PlayerBulletsLiveTwoSecondsOfGameTimeAndStandStillWhileFrozen) {
  named("Planet").set_active(false);  // else the arena's edge removes the bullet first
  tap("Fire");
  ASSERT_EQ(engine.world().count_with_tag(names::tag::kBullet), 1u);
  engine::GameObject* bullet = engine.world().find_with_tag(names::tag::kBullet);
  // The reference turns false once the object is removed, so it can be tested after the bullet's
  // end, where the plain pointer could not.
  engine::ObjectRef ref(bullet);
  engine.clock().set_time_scale(0.0f);
  const engine::Vec2 at = bullet->transform().position();
  // Longer than the bullet's 2 s life, so its survival shows that the life is counted in game
  // time.
  advance(5.0);
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->transform().position(), at) << "nothing moves at time scale 0";
  engine.clock().set_time_scale(1.0f);
  // 1.5 s is within the bullet's life and 1.5 + 0.7 = 2.2 s is beyond it, which brackets the 2 s
  // from both sides.
  advance(1.5);
  EXPECT_TRUE(ref);
  advance(0.7);
  EXPECT_FALSE(ref) << "removed 2 s of game time after its first step";
}

TEST_F(GameScene, SwapTurnsHalfATurnAndExchangesTheIndicators) {
  auto& turret = named("Player");
  const float start = turret.transform().rotation();
  tap("Swap");
  EXPECT_NEAR(turret.transform().rotation() - start, 180.0f, 1e-3);
  EXPECT_FALSE(shown("Swap1"));
  EXPECT_TRUE(shown("Swap2"));
  // A second swap puts the indicators back, so the control toggles between two states.
  tap("Swap");
  EXPECT_TRUE(shown("Swap1"));
  EXPECT_FALSE(shown("Swap2"));
}

TEST_F(GameScene, APlayerBulletKillsASmallEnemyAndTheKillReachesTheGamesService) {
  // A small enemy straight above the turret, which fires up at it.
  engine.world().instantiate(arena_prefabs::small_enemy(), {0, 0}, 0.0f);
  frame();
  tap("Fire");
  advance(1.0);
  EXPECT_EQ(engine.world().count_with_tag(names::tag::kEnemy), 0u);
  EXPECT_EQ(controller().k1, 1);
  frame();  // completions arrive a frame later
  // One kill counts as one step towards each of these four achievements at once.
  for (const char* id : {GPGSIds::achievement_crime_commencer, GPGSIds::achievement_killing_spree,
                         GPGSIds::achievement_annihilator,
                         GPGSIds::achievement_exterminator__the_last_man_standing}) {
    // Without this flag an id missing from the list would skip the step check and pass unnoticed.
    bool found = false;
    for (const auto& a : games->achievements()) {
      if (a.id == id) {
        EXPECT_EQ(a.steps, 1) << a.constant;
        found = true;
      }
    }
    EXPECT_TRUE(found) << id;
  }
}

TEST_F(GameScene, AnEnemysDeathSparksWhereItsShipWas) {
  // The enemy's root stands at the centre turned towards its ship: the
  // sparks belong where the player saw the ship, not on the turret.
  auto& enemy = engine.world().instantiate(arena_prefabs::small_enemy(), {0, 0}, 0.0f);
  // Read before firing, because the enemy is gone by the time the sparks appear.
  const engine::Vec2 ship = enemy.transform().children().front()->transform().position();
  // Makes the position check meaningful: with the ship more than 3 units from the centre, sparks
  // at the root would miss it by far more than 0.05.
  ASSERT_GT(ship.y, 3.0f);
  frame();
  tap("Fire");
  engine::GameObject* sparks = nullptr;
  // Looks after every frame for up to a second and stops at the first one with sparks, so their
  // position is read as soon as they exist.
  for (int i = 0; i < 60 && !sparks; ++i) {
    frame();
    sparks = engine.world().find_by_name("SmallDeath", true);
  }
  ASSERT_NE(sparks, nullptr);
  EXPECT_NEAR(sparks->transform().position().x, ship.x, 0.05f);
  EXPECT_NEAR(sparks->transform().position().y, ship.y, 0.05f);
}

TEST_F(GameScene, SlowMotionFromTheButtonRipplesAndSpendsOne) {
  component<engine::Text>("SlowMotionCount").text = "2";
  tap("SlowMotion");
  EXPECT_FLOAT_EQ(engine.clock().time_scale(), 0.4f);
  EXPECT_EQ(component<engine::Text>("SlowMotionCount").text, "1");
  EXPECT_FALSE(component<engine::Button>("SlowMotion").interactable());
  EXPECT_GT(
      component<engine::RippleEffect>("Main Camera").material.get_float(names::material::kAmount),
      1.0f);
  // The slow motion has run out by 20.1 s, which restores both the clock and the button that was
  // locked meanwhile.
  advance(20.1);
  EXPECT_FLOAT_EQ(engine.clock().time_scale(), 1.0f);
  EXPECT_TRUE(component<engine::Button>("SlowMotion").interactable());
}

TEST_F(GameScene, ASavedRunReachesTheTableTheLeaderboardAndTheCloudDatabase) {
  shoot_at_turret();
  ASSERT_TRUE(run_until_hit());
  advance(4.5);
  shoot_at_turret();
  ASSERT_TRUE(run_until_hit());
  // Replaces the score while the run is frozen, so the same exact value can be followed into all
  // the places that store it.
  component<engine::Text>("ScoreText").text = "12.34";
  tap("Skip");
  // The slash and the quotes test two things: the table has to escape the quotes, and the database
  // has to keep the name as a single node.
  component<engine::TextField>("NameField").text = "Ann/\"x\"";
  tap("Save");
  frame();
  EXPECT_EQ(engine.scenes().current(), names::scene::kMenu);

  EXPECT_FLOAT_EQ(prefs.get_float(names::pref::kSaveTime), 12.34f);
  const std::string table = prefs.get_string(names::pref::kHighscoreTable);
  // Only the end of the table is compared, so entries ahead of this one don't matter. The size is
  // asserted first because the unsigned subtraction below would wrap on a shorter table.
  const std::string tail = "{\"score\":12.34,\"name\":\"Ann/\\\"x\\\"\"}]}";
  ASSERT_GE(table.size(), tail.size());
  EXPECT_EQ(table.substr(table.size() - tail.size()), tail);

  const auto board = games->leaderboard(GPGSIds::leaderboard_best_of_the_best);
  ASSERT_EQ(board.size(), 1u);
  // The leaderboard holds whole hundredths: 12.34 becomes 1234.
  EXPECT_EQ(board[0].score, 1234);

  // The score lies under the player's user name and then the entered name, and is read back
  // through the same path.
  auto read =
      cloud->root_reference().child(games->local_user_name()).child("Ann/\"x\"").get_value();
  ASSERT_TRUE(read.wait_for(std::chrono::milliseconds(5000)));
  ASSERT_TRUE(read.is_completed()) << read.error();
  ASSERT_TRUE(read.result().value().has_value());
  EXPECT_EQ(read.result().value()->to_text(), "12.34");
}

}  // namespace

namespace {

using testing_support::GameSceneFixture;

class GameSceneFullRun : public GameSceneFixture {
 protected:
  // The invulnerability is set before the load, and the spawners are left running, unlike in the
  // tests above.
  void SetUp() override {
    config.invulnerable = true;  // as with --dev --invulnerable: hits never stop the run
    engine.random().seed(6);
    load(names::scene::kGame);
  }
};

TEST_F(GameSceneFullRun, LargeEnemiesArriveOnTheTighteningSchedule) {
  std::vector<float> arrivals;
  std::size_t seen = 0;
  while (engine.clock().level_time() < 93.0f) {
    frame();
    const std::size_t now = engine.world().count_with_tag(names::tag::kEnemyLarge);
    // A rise in the number of large enemies marks an arrival. The last count follows falls as
    // well, so an enemy that dies doesn't hide the next one.
    if (now > seen) arrivals.push_back(engine.clock().level_time());
    seen = now;
  }
  // The gaps shrink from 10 s to 8 s after the third arrival and to 6 s after the sixth: 50 + 8 =
  // 58, 74 + 6 = 80. The loop stops at 93 s, just after the ninth.
  const float expected[] = {30, 40, 50, 58, 66, 74, 80, 86, 92};
  ASSERT_EQ(arrivals.size(), std::size(expected));
  for (std::size_t k = 0; k < arrivals.size(); ++k) {
    EXPECT_GT(arrivals[k], expected[k]) << k;
    EXPECT_LT(arrivals[k], expected[k] + 0.05f) << k;  // within the frame after the threshold
  }
  EXPECT_GT(engine.world().count_with_tag(names::tag::kEnemy), 15u)
      << "small enemies keep coming (large enemies shoot some)";
  EXPECT_EQ(component<engine::Text>("ScoreText").text.substr(0, 2), "93");
}

TEST_F(GameSceneFullRun, ThePauseMenuFreezesFadesTheMusicAndLeavesWithTheKills) {
  frame();
  tap("Pause");
  EXPECT_EQ(engine.clock().time_scale(), 0.0f);
  EXPECT_TRUE(shown("PauseMenu"));
  EXPECT_FALSE(shown("Pause")) << "the pause control hides while the menu is open";
  // The fade runs in real time: the clock stands still, yet after a second the pitch is down to 0
  // and the music has stopped.
  advance(1.0);
  auto& music = component<engine::AudioSource>("Main Camera");
  EXPECT_LE(music.pitch(), 0.0f);
  EXPECT_FALSE(music.is_playing());
  tap("Resume");
  EXPECT_EQ(engine.clock().time_scale(), 1.0f);
  EXPECT_TRUE(music.is_playing());
  // The pitch needs a moment to climb back after the resume, and 0.6 s is enough to reach 1 again.
  advance(0.6);
  EXPECT_FLOAT_EQ(music.pitch(), 1.0f);

  // Sets the kill count directly, so leaving through the pause menu can be checked to store
  // exactly 3.
  component<PlayerSpawner>("PlayerSpawner").k1 = 3;
  tap("Pause");
  tap("PauseExit");
  frame();
  EXPECT_EQ(engine.scenes().current(), names::scene::kMenu);
  EXPECT_FLOAT_EQ(prefs.get_float(names::pref::kKillEnemy), 3.0f);
  // At least the 0.6 s played after the resume has to be in the stored time.
  EXPECT_GT(prefs.get_float(names::pref::kSaveTime), 0.5f);
}

}  // namespace
