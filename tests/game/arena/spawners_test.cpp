/*
 * Runs the two enemy spawners against the engine's clock and checks when, where and at what angle
 * their enemies appear. Most tests give a spawner a recording template, which notes the level time
 * and the spawner's schedule fields while the enemy is being built. These notes are compared with
 * the step times logged by a separate component, so the checks do not depend on how steps fall
 * into frames. The last test uses a real Enemy to see spawning and firing work together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/world.h"
#include "game/arena/enemy.h"
#include "game/arena/largeenemy_spawner.h"
#include "game/arena/small_enemy_spawner.h"
#include "game/core/names.h"
#include "tests/support/engine_fixture.h"

namespace {

// Records every physics step's level time; made first, so it runs first.
class StepClock : public engine::Behaviour {
 public:
  std::vector<float> times;
  void fixed_update() override { times.push_back(engine().clock().level_time()); }
};

// What a spawner did at one spawn, read while the enemy is being built (the
// spawner has not yet moved its schedule on).
struct Spawn {
  float level_time;
  float scheduled;  // the spawner's timebtwnshots
  float interval;   // the spawner's waves
  float rotation;   // the enemy's
  float point_rotation;
  engine::Vec2 position;
};

class SpawnersTest : public testing_support::EngineFixture {
 protected:
  SpawnersTest() {
    steps = &engine.world().create("clock").add<StepClock>();
    point = &engine.world().create("spawn point");
    point->transform().set_position({3, -1});
  }

  // The template keeps a reference to the caller's pointer variable and reads it at each spawn, so
  // that variable must live as long as the clock runs. The tag is kept as a view, so its
  // characters must last equally long.
  template <class Spawner>
  engine::Prefab recorder(Spawner*& spawner, std::string_view tag) {
    return engine::Prefab(std::string(tag), [this, &spawner, tag](engine::GameObject& e) {
      e.set_tag(tag);
      spawns.push_back({engine.clock().level_time(), spawner->timebtwnshots, spawner->waves,
                        e.transform().rotation(), point->transform().rotation(),
                        e.transform().position()});
    });
  }

  // A spawn is due on the first step strictly after its scheduled time; a step exactly on that
  // time does not count. With no such step the result is -1, which matches no real level time.
  float first_step_after(float threshold) const {
    for (float t : steps->times)
      if (t > threshold) return t;
    return -1.0f;
  }

  StepClock* steps = nullptr;
  engine::GameObject* point = nullptr;
  std::vector<Spawn> spawns;
};

TEST_F(SpawnersTest, LargeEnemiesFollowTheDifficultyCurveFromThirtySeconds) {
  LargeenemySpawner* spawner = nullptr;
  engine::GameObject& o = engine.world().create("large spawner");
  engine.world().begin_build();  // the scene wires fields before creation runs
  spawner = &o.add<LargeenemySpawner>();
  // This value must not survive: creation, which runs at end_build, sets the first spawn to 30.
  spawner->timebtwnshots = 4.0f;
  spawner->spawnenemylarge = recorder(spawner, names::tag::kEnemyLarge);
  spawner->spawnpoint = point;
  engine.world().end_build();
  EXPECT_EQ(spawner->timebtwnshots, 30.0f);

  advance(93.0);

  // Each time is the one before plus the interval in force at that spawn. The spawns at 30 and 40
  // add 10, those at 50, 58 and 66 add 8, and those at 74, 80 and 86 add 6, since each happens
  // just after its scheduled time and so already past the threshold.
  const std::vector<float> after = {30, 40, 50, 58, 66, 74, 80, 86, 92};
  ASSERT_EQ(spawns.size(), after.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(spawns[i].scheduled, after[i]) << "spawn " << i;
    EXPECT_EQ(spawns[i].level_time, first_step_after(after[i])) << "spawn " << i;
    EXPECT_EQ(spawns[i].rotation, spawns[i].point_rotation);
    EXPECT_EQ(spawns[i].position.x, 3.0f);
    EXPECT_EQ(spawns[i].position.y, -1.0f);
  }
  // The one just after 92 already drew the first random interval.
  EXPECT_GE(spawns.back().interval, 4.0f);
  EXPECT_LE(spawns.back().interval, 6.0f);
}

TEST_F(SpawnersTest, LargeIntervalsLaterInTheRunAreDrawnFromTheirRanges) {
  LargeenemySpawner* spawner = &engine.world().create("large spawner").add<LargeenemySpawner>();
  spawner->spawnenemylarge = recorder(spawner, names::tag::kEnemyLarge);
  spawner->spawnpoint = point;
  advance(240.0, 20.0);  // three steps a frame: the schedule stays absolute all the same

  ASSERT_GT(spawns.size(), 20u);
  // Each spawn is checked against the one before it. The next time is built on the scheduled time
  // and not on the step that carried it out, so small delays do not add up.
  for (std::size_t i = 1; i < spawns.size(); ++i) {
    const Spawn& s = spawns[i];
    EXPECT_EQ(s.scheduled, spawns[i - 1].scheduled + spawns[i - 1].interval) << "spawn " << i;
    EXPECT_EQ(s.level_time, first_step_after(s.scheduled)) << "spawn " << i;
    const float t = s.level_time;
    // The latest threshold passed decides: t = 95 gives 4 to 6. Up to 90 both bounds are equal, so
    // the interval is fixed there and random only afterwards.
    const float lo = t > 200 ? 1 : t > 120 ? 2 : t > 90 ? 4 : t > 70 ? 6 : t > 50 ? 8 : 10;
    const float hi = t > 200 ? 3 : t > 120 ? 5 : t > 90 ? 6 : t > 70 ? 6 : t > 50 ? 8 : 10;
    EXPECT_GE(s.interval, lo) << "at " << t;
    EXPECT_LE(s.interval, hi) << "at " << t;
  }
}

TEST_F(SpawnersTest, SmallEnemiesComeOnAnAbsoluteScheduleThatTightens) {
  SmallEnemySpawner* spawner = &engine.world().create("small spawner").add<SmallEnemySpawner>();
  spawner->timebtwnshots = 4.0f;
  spawner->spawnenemysmall = recorder(spawner, names::tag::kEnemy);
  spawner->spawnpoint = point;
  advance(100.0, 20.0);

  ASSERT_FALSE(spawns.empty());
  // Here the first spawn does follow the time set by hand, unlike the large spawner's fixed 30.
  EXPECT_EQ(spawns[0].scheduled, 4.0f);
  EXPECT_EQ(spawns[0].level_time, first_step_after(4.0f));
  for (std::size_t i = 1; i < spawns.size(); ++i) {
    const Spawn& s = spawns[i];
    EXPECT_EQ(s.scheduled, spawns[i - 1].scheduled + spawns[i - 1].interval) << "spawn " << i;
    EXPECT_EQ(s.level_time, first_step_after(s.scheduled)) << "spawn " << i;
  }
  for (const Spawn& s : spawns) {
    const float t = s.level_time;
    // The range does not simply shrink: it is 1.5 to 2 at first, widens to 1 to 2.5 after 50 s,
    // and drops to 0.5 to 1 after 80 s.
    const float lo = t > 80 ? 0.5f : t > 50 ? 1.0f : 1.5f;
    const float hi = t > 80 ? 1.0f : t > 50 ? 2.5f : 2.0f;
    EXPECT_GE(s.interval, lo) << "at " << t;
    EXPECT_LE(s.interval, hi) << "at " << t;
  }
}

TEST_F(SpawnersTest, TenSmallSpawnsBringTheSpawnPointBackToItsStart) {
  point->transform().set_rotation(15.0f);
  SmallEnemySpawner* spawner = &engine.world().create("small spawner").add<SmallEnemySpawner>();
  spawner->timebtwnshots = 0.0f;
  spawner->spawnenemysmall = recorder(spawner, names::tag::kEnemy);
  spawner->spawnpoint = point;
  // With the first spawn due at 0 and intervals of at most 2 s this early, the tenth is due by 18
  // s, so 21 s leaves room for the wait until the next step.
  advance(21.0);

  ASSERT_GE(spawns.size(), 10u);
  for (std::size_t n = 1; n <= 10; ++n) {
    // The point turns by 36 degrees before the enemy is built, so the first enemy already has 15 +
    // 36 = 51. The tenth has 375, unwrapped, which is 15 again after a full turn.
    EXPECT_FLOAT_EQ(spawns[n - 1].rotation, 15.0f + 36.0f * static_cast<float>(n)) << "spawn " << n;
    EXPECT_EQ(spawns[n - 1].rotation, spawns[n - 1].point_rotation);
  }
  EXPECT_FLOAT_EQ(std::fmod(spawns[9].rotation, 360.0f), 15.0f);
}

TEST_F(SpawnersTest, SmallEnemyBulletsGoTwoGameSecondsAfterTheyAreFirstFound) {
  // A first spawn this far off never comes due in the test, which leaves only the removal of
  // bullets to observe.
  engine.world().create("small spawner").add<SmallEnemySpawner>().timebtwnshots = 1e9f;
  engine.clock().set_time_scale(0.5f);
  engine::GameObject& small = engine.world().create("shot");
  small.set_tag(names::tag::kBulletEnemy);
  engine::GameObject& large = engine.world().create("large shot");
  large.set_tag(names::tag::kBulletEnemyLarge);
  engine::ObjectRef small_ref(small), large_ref(large);

  while (steps->times.empty()) frame();
  // The loops wait for level time and not for a number of frames, so the halved clock does not
  // matter; 1.95 and 2.05 bracket the two seconds.
  const float found = steps->times.front();  // the first step finds it
  while (engine.clock().level_time() < found + 1.95f) frame();
  EXPECT_TRUE(small_ref);  // 2 s of game time are 4 s of real time here
  while (engine.clock().level_time() < found + 2.05f) frame();
  EXPECT_FALSE(small_ref);
  EXPECT_TRUE(large_ref);
}

TEST_F(SpawnersTest, NothingSpawnsAtTimeScaleZero) {
  SmallEnemySpawner* small = &engine.world().create("small spawner").add<SmallEnemySpawner>();
  small->timebtwnshots = 0.0f;
  small->spawnenemysmall = recorder(small, names::tag::kEnemy);
  small->spawnpoint = point;
  LargeenemySpawner* large = &engine.world().create("large spawner").add<LargeenemySpawner>();
  // Written after creation, so it replaces the 30 set there. Both spawners are then due at once,
  // and only the stopped clock holds them back.
  large->timebtwnshots = 0.0f;
  large->spawnenemylarge = recorder(large, names::tag::kEnemyLarge);
  large->spawnpoint = point;
  engine.clock().set_time_scale(0.0f);
  advance(40.0);
  EXPECT_TRUE(spawns.empty());
}

TEST_F(SpawnersTest, SpawnedSmallEnemiesStartFiringOnTheirOwnSchedule) {
  // The spawner and a real enemy template together: the spawned enemy fires.
  int shots = 0;
  engine::Prefab bullet("shot", [&](engine::GameObject& b) {
    b.set_tag(names::tag::kBulletEnemy);
    ++shots;
  });
  engine::Prefab enemy("enemy", [&](engine::GameObject& e) {
    e.set_tag(names::tag::kEnemy);
    auto& behaviour = e.add<Enemy>();
    behaviour.bulletenemy = bullet;
    // The enemy serves as its own shoot point, so the template needs no further object.
    behaviour.shootpointenemy = e;
  });
  SmallEnemySpawner* spawner = &engine.world().create("small spawner").add<SmallEnemySpawner>();
  spawner->timebtwnshots = 4.0f;
  spawner->spawnenemysmall = enemy;
  spawner->spawnpoint = point;
  // The enemy appears just after 4 s, and the remaining half second is enough for its first shot
  // but not for a second.
  advance(4.5);
  EXPECT_EQ(engine.world().count_with_tag(names::tag::kEnemy), 1u);
  EXPECT_EQ(shots, 1);
}

}  // namespace
