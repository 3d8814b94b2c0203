/*
 * Runs small and large enemies on the engine's level clock and checks when they fire, where their
 * shots start, how they spin and what a contact does to them. The fixture supplies a recording
 * games service, a disabled PlayerSpawner used as a kill counter, and bullet prefabs that log the
 * level time of each shot. A probe records the time of each physics step, so shot times are
 * compared with steps that really ran. The death tests hand contacts to an enemy and then look at
 * its effect, vibration, kill count and reports.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "game/arena/enemy.h"
#include "game/arena/enemy_large.h"
#include "game/arena/large_enemy_rotate.h"
#include "game/core/names.h"
#include "game/core/player_spawner.h"
#include "game/frontend/gpgs_ids.h"
#include "tests/services/fake_games_service.h"
#include "tests/support/engine_fixture.h"

namespace {

using services::games::RecordingGamesService;
using CallKind = RecordingGamesService::CallKind;

// Runs first in every physics step (it is made before the enemies), so it sees
// the step's level time before any enemy acts on it.
class StepProbe : public engine::Behaviour {
 public:
  // Called inside the step after its time is recorded, so a test can change an enemy before that
  // enemy's own update in the same step.
  std::function<void(float level_time)> on_step;
  std::vector<float> times;
  void fixed_update() override {
    const float t = engine().clock().level_time();
    times.push_back(t);
    if (on_step) on_step(t);
  }
};

class EnemiesTest : public testing_support::EngineFixture {
 protected:
  EnemiesTest() : games(engine.main_thread()) {
    engine.provide<services::games::GamesService>(&games);
    engine::GameObject& ps = engine.world().create("run");
    ps.set_tag(names::tag::kRunController);
    run = &ps.add<PlayerSpawner>();
    // Only its kill count is under test here; the run itself stays still.
    run->set_enabled(false);
    probe = &engine.world().create("probe").add<StepProbe>();

    // Both bullet prefabs append to the one `shots` list, so it holds the shots of both enemy
    // kinds in firing order.
    bullet_prefab = engine::Prefab("shot", [this](engine::GameObject& b) {
      b.set_tag(names::tag::kBulletEnemy);
      shots.push_back(engine.clock().level_time());
    });
    large_bullet_prefab = engine::Prefab("large shot", [this](engine::GameObject& b) {
      b.set_tag(names::tag::kBulletEnemyLarge);
      shots.push_back(engine.clock().level_time());
    });
    effect_prefab = engine::Prefab("death", [](engine::GameObject& e) { e.set_tag("effect"); });
  }

  Enemy& make_small(engine::Vec2 at = {2, 3}) {
    engine::GameObject& o = engine.world().create("enemy");
    o.set_tag(names::tag::kEnemy);
    o.transform().set_position(at);
    engine::GameObject& muzzle = engine.world().create("muzzle", &o);
    // One unit ahead of the enemy, so the muzzle's position depends on the enemy's rotation. The
    // large enemy's muzzle stays at its centre.
    muzzle.transform().set_local_position({0, 1});
    auto& e = o.add<Enemy>();
    e.bulletenemy = bullet_prefab;
    e.shootpointenemy = muzzle;
    e.shootanimation = effect_prefab;
    return e;
  }

  EnemyLarge& make_large(engine::Vec2 at = {-2, 1}) {
    engine::GameObject& o = engine.world().create("large");
    o.set_tag(names::tag::kEnemyLarge);
    o.transform().set_position(at);
    engine::GameObject& muzzle = engine.world().create("muzzle", &o);
    auto& e = o.add<EnemyLarge>();
    e.bulletenemylarge = large_bullet_prefab;
    e.shootpointenemylarge = muzzle;
    e.shootanimation = effect_prefab;
    return e;
  }

  // A bare object without body or collider, for contacts that a test delivers by hand.
  engine::GameObject& tagged(std::string_view tag) {
    engine::GameObject& o = engine.world().create("other");
    o.set_tag(tag);
    return o;
  }

  // The first recorded step time strictly past `threshold`.
  float first_step_after(float threshold) const {
    // Times are recorded in rising order, so the first match is the earliest step. The -1 for no
    // match cannot equal a shot's time.
    for (float t : probe->times)
      if (t > threshold) return t;
    return -1.0f;
  }

  RecordingGamesService games;
  PlayerSpawner* run = nullptr;
  StepProbe* probe = nullptr;
  engine::Prefab bullet_prefab, large_bullet_prefab, effect_prefab;
  std::vector<float> shots;
};

TEST_F(EnemiesTest, LateSmallEnemyOpensWithABurstThenKeepsItsInterval) {
  advance(20.0);
  const float made_at = engine.clock().level_time();
  // The clock moves in fixed steps and may end slightly short of 20, hence the lower bound.
  ASSERT_GT(made_at, 19.9f);
  Enemy& e = make_small();  // template schedule: first shot at 4, then every 4
  // The small enemy's schedule is in absolute level time, so one made at 20 is already behind.
  // Running to about 29 gives five owed shots plus those for 24 and 28.
  advance(9.0);

  // Shots owed for 4, 8, 12, 16 and 20 come one per step, then 24 and 28.
  ASSERT_EQ(shots.size(), 7u);
  std::vector<float> after;
  for (float t : probe->times)
    if (t > made_at) after.push_back(t);
  // Exact equality works because the probe and the shots read the same clock within the same step.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(shots[i], after[i]) << "burst shot " << i;
  EXPECT_EQ(shots[5], first_step_after(24.0f));
  EXPECT_EQ(shots[6], first_step_after(28.0f));
  // Each shot moves the schedule on by 4 from its previous value, not from the time of firing: 28
  // + 4 = 32.
  EXPECT_EQ(e.timebtwnshots, 32.0f);
}

TEST_F(EnemiesTest, BulletsLeaveFromTheMuzzle) {
  Enemy& e = make_small({2, 3});
  e.object().transform().set_rotation(90.0f);
  // Just past the first scheduled shot at 4, so exactly one bullet exists for the tag lookup.
  advance(4.1);
  ASSERT_EQ(shots.size(), 1u);
  engine::GameObject* shot = engine.world().find_with_tag(names::tag::kBulletEnemy);
  ASSERT_NE(shot, nullptr);
  // The muzzle sits one unit up the enemy's facing: turned 90 degrees, that is to the left.
  EXPECT_NEAR(shot->transform().position().x, 1.0f, 1e-4f);
  // The offset (0, 1) turned by 90 degrees is (-1, 0), so from (2, 3) the bullet starts at (1, 3).
  EXPECT_NEAR(shot->transform().position().y, 3.0f, 1e-4f);
  EXPECT_NEAR(shot->transform().rotation(), 90.0f, 1e-4f);
}

TEST_F(EnemiesTest, LargeEnemyFirstFiresJustAfterFourSecondsThenEveryOneToFour) {
  advance(7.0);
  const float made_at = engine.clock().level_time();
  EnemyLarge& e = make_large();
  // Unlike the small enemy, the large one counts from its own creation: made at about 7, it is due
  // at about 11, so it owes no burst.
  EXPECT_EQ(e.timebtwnshots, made_at + 4.0f);
  advance(30.0);

  // The first shot comes about 4 s in and leaves about 26 s. With gaps of at most about 4 s, at
  // least six more fit, which makes seven.
  ASSERT_GE(shots.size(), 7u);
  EXPECT_EQ(shots[0], first_step_after(made_at + 4.0f));
  for (std::size_t i = 1; i < shots.size(); ++i) {
    const float gap = shots[i] - shots[i - 1];
    // Shots fall on steps 0.02 s apart, so a gap can differ from the chosen interval by up to one
    // step; the extra 0.001 covers float rounding.
    EXPECT_GE(gap, 1.0f - 0.021f) << "gap " << i;
    EXPECT_LE(gap, 4.0f + 0.021f) << "gap " << i;
  }
  EXPECT_GE(e.waves, 1.0f);
  EXPECT_LE(e.waves, 4.0f);
}

TEST_F(EnemiesTest, AShotNeedsTheLevelTimeStrictlyPastTheSchedule) {
  Enemy& small = make_small();
  EnemyLarge& large = make_large();
  advance(1.0);
  float pinned = -1.0f;
  // In one step both schedules are set to exactly that step's time.
  probe->on_step = [&](float t) {
    // The check on `pinned` makes this happen once, at the first step past 1.5 s.
    if (pinned < 0.0f && t > 1.5f) {
      pinned = t;
      small.timebtwnshots = t;
      large.timebtwnshots = t;
    }
  };
  // The run ends at about 2 s, before either enemy is due again, so one shot from each is the full
  // count.
  advance(1.0);
  ASSERT_EQ(shots.size(), 2u);
  const float next = first_step_after(pinned);
  // A comparison that accepted equality would have fired at `pinned` itself, one step earlier.
  EXPECT_EQ(shots[0], next);
  EXPECT_EQ(shots[1], next);
}

TEST_F(EnemiesTest, NothingFiresOrSpinsAtTimeScaleZero) {
  make_small();
  engine::GameObject& large = make_large().object();
  auto& spin = large.add<LargeEnemyRotate>();
  // Set before any step has run, so neither the firing schedule nor the rotation gets a chance to
  // move.
  engine.clock().set_time_scale(0.0f);
  advance(10.0);
  EXPECT_TRUE(shots.empty());
  EXPECT_EQ(large.transform().rotation(), 0.0f);
  EXPECT_GE(spin.rot, spin.rotmin);
  EXPECT_LE(spin.rot, spin.rotmax);
}

TEST_F(EnemiesTest, LargeEnemySpinsItsRateInTurnsPerSecondOfGameTime) {
  engine::GameObject& o = engine.world().create("large");
  auto& spin = o.add<LargeEnemyRotate>();
  EXPECT_GE(spin.rot, 0.07f);
  EXPECT_LE(spin.rot, 0.15f);
  // Overwrites the rate chosen at creation, which is known only as a range, so that the angle can
  // be calculated.
  spin.rot = 0.125f;
  engine.clock().set_time_scale(0.5f);
  advance(4.0);  // about 2 s of game time: a quarter turn, counter-clockwise
  // The number of steps really run can be one off from 2 s / 0.02 s = 100, so the expected angle
  // uses the actual count. For 100 steps it is 100 * 0.125 * 360 * 0.02 = 90 degrees.
  const auto steps = static_cast<float>(engine.fixed_steps_run());
  EXPECT_NEAR(steps, 100.0f, 1.0f);
  EXPECT_NEAR(o.transform().rotation(), steps * 0.125f * 360.0f * 0.02f, 1e-3f);
}

// `dies` and `counted` are separate because an enemy can be destroyed without the player being
// credited.
struct DeathCase {
  const char* kind;  // "small" or "large"
  std::string_view other_tag;
  bool dies;
  bool counted;
};

class EnemyDeathTest : public EnemiesTest, public ::testing::WithParamInterface<DeathCase> {};

TEST_P(EnemyDeathTest, TheOtherSidesTagDecides) {
  const DeathCase c = GetParam();
  vibration.vibrator = true;
  engine::GameObject& enemy =
      std::string(c.kind) == "small" ? make_small({4, 5}).object() : make_large({4, 5}).object();
  // A non-zero rotation lets the later check show that the death effect takes the enemy's position
  // but not its angle.
  enemy.transform().set_rotation(30.0f);
  engine::GameObject& other = tagged(c.other_tag);
  // The reference tests false once the object is destroyed, so the result can be read without
  // touching `enemy` again.
  engine::ObjectRef enemy_ref(enemy);

  // Contacts go straight to each Behaviour on the enemy, without physics, so the other object's
  // tag is the only thing that varies. The null first field means that handlers must manage with
  // the other object alone.
  for (auto& component : enemy.components())
    if (auto* b = dynamic_cast<engine::Behaviour*>(component.get()))
      b->on_contact({nullptr, &other});
  frame();  // the destruction lands at the end of the frame; the callbacks drain
  frame();

  EXPECT_EQ(!enemy_ref, c.dies);
  engine::GameObject* effect = engine.world().find_with_tag("effect");
  ASSERT_EQ(effect != nullptr, c.dies);
  if (effect) {
    EXPECT_EQ(effect->transform().position().x, 4.0f);
    EXPECT_EQ(effect->transform().position().y, 5.0f);
    EXPECT_EQ(effect->transform().rotation(), 0.0f);
  }
  // With a vibrator present a death asks for 100 ms, and surviving asks for nothing.
  EXPECT_EQ(vibration.requests, c.dies ? std::vector<int>{100} : std::vector<int>{});
  EXPECT_EQ(run->k1, c.counted ? 1 : 0);

  using Call = RecordingGamesService::Call;
  const std::vector<Call> kill_reports = {
      {CallKind::Increment, GPGSIds::achievement_crime_commencer, 1},
      {CallKind::Increment, GPGSIds::achievement_killing_spree, 1},
      {CallKind::Increment, GPGSIds::achievement_annihilator, 1},
      {CallKind::Increment, GPGSIds::achievement_exterminator__the_last_man_standing, 1},
  };
  // The full call list is compared, so a counted kill must send these four increments in this
  // order, and other outcomes must send none.
  EXPECT_EQ(games.calls(), c.counted ? kill_reports : std::vector<Call>{});
}

// A small enemy also dies from a large enemy's bullet, but that is not counted. The large one dies
// only from kBullet. The empty tag covers contact with an untagged object.
INSTANTIATE_TEST_SUITE_P(
    ByTag, EnemyDeathTest,
    ::testing::Values(DeathCase{"small", names::tag::kBullet, true, true},
                      DeathCase{"small", names::tag::kBulletEnemyLarge, true, false},
                      DeathCase{"small", names::tag::kBulletEnemy, false, false},
                      DeathCase{"small", names::tag::kEnemyLarge, false, false},
                      DeathCase{"small", names::tag::kPlayer, false, false},
                      DeathCase{"small", names::tag::kPlanet, false, false},
                      DeathCase{"small", "", false, false},
                      DeathCase{"large", names::tag::kBullet, true, true},
                      DeathCase{"large", names::tag::kBulletEnemyLarge, false, false},
                      DeathCase{"large", names::tag::kBulletEnemy, false, false},
                      DeathCase{"large", names::tag::kEnemy, false, false},
                      DeathCase{"large", names::tag::kPlanet, false, false}));

TEST_F(EnemiesTest, APlayerBulletKillsThroughThePhysicsStepOnceAndOnlyOnce) {
  // A device without a vibrator is still asked for 50 ms.
  engine::GameObject& enemy = make_small({0, 0}).object();
  enemy.add<engine::RigidBody2D>(engine::BodyType::Kinematic);
  enemy.add<engine::Collider2D>(0.5f);
  engine::ObjectRef enemy_ref(enemy);
  // At 0.2 either side of the centre with radius 0.1, both bullets overlap the enemy's radius of
  // 0.5 from the start.
  for (float x : {0.2f, -0.2f}) {  // two bullets in the same step
    engine::GameObject& b = engine.world().create("bullet");
    b.set_tag(names::tag::kBullet);
    b.transform().set_position({x, 0});
    b.add<engine::RigidBody2D>(engine::BodyType::Dynamic).contacts_only = true;
    b.add<engine::Collider2D>(0.1f);
  }
  // Covers several steps, so a repeated contact with an enemy already killed would show up as
  // well.
  advance(0.1);

  EXPECT_FALSE(enemy_ref);
  EXPECT_EQ(run->k1, 1);
  // Two bullets, yet four reports and not eight: the second contact must find the enemy already
  // dead.
  EXPECT_EQ(games.calls_of(CallKind::Increment).size(), 4u);
  EXPECT_EQ(vibration.requests, std::vector<int>{50});
}

TEST_F(EnemiesTest, KillsWithoutAGamesServiceOrRunControllerStillKill) {
  engine.provide<services::games::GamesService>(nullptr);
  // `run` points to a destroyed object from here on, so this test must not read its kill count.
  engine.world().destroy_now(run->object());
  engine::GameObject& enemy = make_small().object();
  engine::ObjectRef ref(enemy);
  enemy.get<Enemy>()->on_contact({nullptr, &tagged("bullet")});
  frame();
  EXPECT_FALSE(ref);
  // The recorder still exists but is no longer the provided service, so the kill must leave it
  // empty.
  EXPECT_TRUE(games.calls().empty());
}

}  // namespace
