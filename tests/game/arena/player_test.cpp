/*
 * Drives a whole run scene through the engine and checks the turret: turning by buttons and axis,
 * firing, swapping, being hit and answering the development keys. The tests set scene fields or
 * key states, let frames pass, then read the turret's transform, the tagged objects in the world,
 * the clock and the recorded vibration requests. What happens in physics steps needs a frame long
 * enough to hold one, so the helpers either count the steps or insist on exactly one.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keys.h"
#include "game/arena/shoot2.h"
#include "game/core/game_config.h"
#include "game/core/names.h"
#include "tests/game/core/run_scene.h"

namespace {

using run_test::RunFixture;

class PlayerTest : public RunFixture {
 protected:
  engine::Transform& turret() { return scene->player->transform(); }
  std::size_t bullets() { return engine.world().count_with_tag(names::tag::kBullet); }

  // Physics steps run in `frames` frames.
  std::uint64_t run_frames(int frames) {
    // The count comes from the engine's own counter, so callers can scale what they expect by the
    // steps that really ran instead of assuming one per frame.
    const auto before = engine.fixed_steps_run();
    for (int n = 0; n < frames; ++n) frame();
    return engine.fixed_steps_run() - before;
  }

  // A key pressed in a frame that holds exactly one physics step.
  void press(engine::Key key) {
    engine.input().key_down(key);
    // The key goes up only after the frame, so the step sees it down. With no step the press would
    // be missed, and with two it could act twice.
    EXPECT_EQ(run_frames_of(0.02), 1u);
    engine.input().key_up(key);
  }
  std::uint64_t run_frames_of(double seconds) {
    const auto before = engine.fixed_steps_run();
    frame(seconds);
    return engine.fixed_steps_run() - before;
  }
  void clear_bullets() {
    // The bullets are gathered in a separate list first, so destroying them does not disturb a
    // walk over the world's own objects.
    std::vector<engine::GameObject*> all;
    engine.world().find_all_with_tag(names::tag::kBullet, all);
    for (engine::GameObject* b : all) engine.world().destroy_now(*b);
  }
};

TEST_F(PlayerTest, TurnsByRotPerPhysicsStepPerInput) {
  struct Case {
    bool right, left;
    engine::Key axis_key;  // Key::Count: none
    float per_step;
  };
  const Case cases[] = {
      {true, false, engine::Key::Count, 100},  {false, true, engine::Key::Count, -100},
      {true, true, engine::Key::Count, 0},     // the buttons cancel
      {true, true, engine::Key::Right, 100},   // the axis still applies
      {true, false, engine::Key::Right, 200},  // button and axis add up
      {false, false, engine::Key::Left, -100},
  };
  for (const Case& c : cases) {
    // One scene serves the whole table, so each row has to start from zero again.
    turret().set_local_rotation(0);
    scene->turn->right = c.right;
    scene->turn->left = c.left;
    if (c.axis_key != engine::Key::Count) engine.input().key_down(c.axis_key);
    const auto steps = run_frames(3);
    if (c.axis_key != engine::Key::Count) engine.input().key_up(c.axis_key);
    // Angles are compared unwrapped: with button and axis both to the right, three steps give 3 x
    // 200 = 600, not 240.
    EXPECT_NEAR(turret().local_rotation(), c.per_step * static_cast<float>(steps), 1e-3f)
        << c.right << c.left << static_cast<int>(c.axis_key);
  }
}

TEST_F(PlayerTest, AtTimeScaleZeroTheTurretNeitherTurnsNorAnswersW) {
  // W answers only with the development keys on. Both inputs are live here, so the zeros below
  // come from the stopped clock and not from missing input.
  engine.input().set_dev_keys(true);
  scene->turn->OnPointerDownR();
  engine.clock().set_time_scale(0);
  engine.input().key_down(engine::Key::W);
  advance(0.5);
  EXPECT_FLOAT_EQ(turret().local_rotation(), 0.0f);
  EXPECT_EQ(bullets(), 0u);

  scene->gun->Shoot();  // the fire control still fires
  EXPECT_EQ(bullets(), 1u);
}

TEST_F(PlayerTest, ShootFiresFromEachActiveMuzzleWithItsFacing) {
  turret().set_local_rotation(90);
  scene->gun->Shoot();
  std::vector<engine::GameObject*> fired;
  engine.world().find_all_with_tag(names::tag::kBullet, fired);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_NEAR(fired[0]->transform().position().x, scene->muzzle->transform().position().x, 1e-5f);
  EXPECT_NEAR(fired[0]->transform().position().y, scene->muzzle->transform().position().y, 1e-5f);
  EXPECT_FLOAT_EQ(fired[0]->transform().rotation(), 90.0f);

  // No frame runs between the two calls, so the first bullet is still there and the total is 1 + 2
  // = 3.
  scene->muzzle2->set_active(true);
  scene->gun->Shoot();
  EXPECT_EQ(bullets(), 3u) << "two more, one from each muzzle";
}

TEST_F(PlayerTest, SwapTurnsHalfATurnAndExchangesTheIndicators) {
  auto& w = engine.world();
  engine::ObjectRef one = &w.create("swap1");
  engine::ObjectRef two = &w.create("swap2");
  two->set_active(false);
  scene->gun->swap1 = one;
  scene->gun->swap2 = two;

  scene->gun->Swap();
  EXPECT_FLOAT_EQ(turret().local_rotation(), 180.0f);
  EXPECT_FALSE(one->active_self());
  EXPECT_TRUE(two->active_self());
  scene->gun->Swap();
  // Each swap adds 180 without wrapping, so the second one reads 360 and not 0.
  EXPECT_FLOAT_EQ(turret().local_rotation(), 360.0f);
  EXPECT_TRUE(one->active_self());
  EXPECT_FALSE(two->active_self());

  // With neither indicator active there is nothing to exchange: both stay off, while the turret
  // still turns.
  one->set_active(false);
  scene->gun->Swap();
  EXPECT_FLOAT_EQ(turret().local_rotation(), 540.0f);
  EXPECT_FALSE(one->active_self());
  EXPECT_FALSE(two->active_self());
}

TEST_F(PlayerTest, OnlyEnemyBulletsHitTheTurret) {
  struct Case {
    std::string_view tag;
    bool vibrator;
    bool hit;
    int vibration_ms;
  };
  const Case cases[] = {
      {names::tag::kBulletEnemy, true, true, 100},
      {names::tag::kBulletEnemyLarge, false, true, 50},  // no vibrator: still asked
      {names::tag::kEnemy, true, false, 0},
      {names::tag::kEnemyLarge, true, false, 0},
      {names::tag::kBullet, true, false, 0},
      {names::tag::kPlanet, true, false, 0},
      {"", true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // A hit deactivates the player, so each row gets a new scene. The frame lets it start, and
    // clearing the requests leaves only this contact's vibration to compare.
    scene = std::make_unique<run_test::RunScene>(engine);
    frame();
    vibration.requests.clear();
    vibration.vibrator = c.vibrator;
    auto& other = engine.world().create("other");
    other.set_tag(c.tag);
    scene->player->transform().set_position({1.5f, -2.0f});

    // The contact is handed straight to the gun, so no bullet has to be flown into the turret.
    scene->gun->on_contact(engine::Contact{nullptr, &other});
    EXPECT_EQ(!scene->player->active_self(), c.hit);
    EXPECT_EQ(vibration.requests, c.hit ? std::vector<int>{c.vibration_ms} : std::vector<int>{});
    engine::GameObject* effect = engine.world().find_with_tag("hiteffect");
    ASSERT_EQ(effect != nullptr, c.hit);
    if (effect) {
      EXPECT_EQ(effect->transform().position(), (engine::Vec2{1.5f, -2.0f}));
      EXPECT_FLOAT_EQ(effect->transform().rotation(), 0.0f);
      // Removed by hand, or the lookup by tag in the next row could find this row's effect.
      engine.world().destroy_now(*effect);
    }
  }
}

TEST_F(PlayerTest, AnInvulnerableTurretIgnoresHits) {
  GameConfig config;
  config.invulnerable = true;
  // Provided when the scene already exists, so the test relies on the setting being looked up
  // later than that.
  engine.provide<GameConfig>(&config);
  scene->fire_at_turret(names::tag::kBulletEnemyLarge);
  step();
  EXPECT_TRUE(scene->player->active_self());
  EXPECT_TRUE(vibration.requests.empty());
}

TEST_F(PlayerTest, DevelopmentKeysActOnlyWithDevKeysOn) {
  for (bool dev : {false, true}) {
    SCOPED_TRACE(dev);
    engine.input().set_dev_keys(dev);
    // Both passes share one engine, so the rotation and bullets left by the first must not reach
    // the second.
    turret().set_local_rotation(0);
    clear_bullets();

    press(engine::Key::W);
    EXPECT_EQ(bullets(), dev ? 1u : 0u);
    press(engine::Key::S);
    EXPECT_FLOAT_EQ(turret().local_rotation(), dev ? 180.0f : 0.0f);
    press(engine::Key::G);
    EXPECT_FLOAT_EQ(engine.clock().time_scale(), dev ? 0.5f : 1.0f);
    // Full speed has to be back before the next press: at half scale a 0.02 s frame carries 0.01 s
    // of game time, which need not hold the one step that press expects.
    engine.clock().set_time_scale(1);
    press(engine::Key::F);
    EXPECT_FLOAT_EQ(engine.clock().time_scale(), dev ? 0.0f : 1.0f);

    // Starting at half speed makes the return to 1 by H visible. With the development keys off the
    // scale has to stay at 0.5.
    engine.clock().set_time_scale(0.5f);
    engine::LogCapture log;
    engine.input().key_down(engine::Key::H);  // held: seen by the next step
    step();
    engine.input().key_up(engine::Key::H);
    EXPECT_EQ(log.contains("work"), dev);
    EXPECT_FLOAT_EQ(engine.clock().time_scale(), dev ? 1.0f : 0.5f);
    engine.clock().set_time_scale(1);
  }
}

TEST_F(PlayerTest, TheExtraMuzzleFiresOnlyOnW) {
  engine.input().set_dev_keys(true);
  auto& muzzle = engine.world().create("extra muzzle");
  // Position and rotation differ from the turret's, which is how this muzzle's bullet is
  // recognised below.
  muzzle.transform().set_position({2, 3});
  muzzle.transform().set_rotation(45);
  auto& extra = engine.world().create("shoot2").add<shoot2>();
  extra.shootbullet = run_test::player_bullet();
  extra.shootposition = &muzzle;
  step();
  EXPECT_EQ(bullets(), 0u);
  press(engine::Key::W);
  std::vector<engine::GameObject*> fired;
  engine.world().find_all_with_tag(names::tag::kBullet, fired);
  ASSERT_EQ(fired.size(), 2u) << "the turret's gun answers W too";
  bool from_extra = false;
  // The search does not rely on the order of the list. The exact match also needs the bullet not
  // to have moved within the frame that fired it.
  for (auto* b : fired)
    from_extra |=
        b->transform().position() == engine::Vec2{2, 3} && b->transform().rotation() == 45.0f;
  EXPECT_TRUE(from_extra);
}

}  // namespace
