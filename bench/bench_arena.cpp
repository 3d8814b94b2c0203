// The arena's per-step cost late in a run: hundreds of bullets in flight, a
// ring of enemies, the spawners and the score label, all through the real frame
// loop. A physics step should cost a small share of a 20 ms step and allocate
// nothing once the arena has filled up; a tag lookup should cost what it
// returns, not what the scene holds.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/prefs/preferences.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "game/arena/enemy.h"
#include "game/arena/enemy_large.h"
#include "game/arena/large_enemy_rotate.h"
#include "game/arena/largeenemy_spawner.h"
#include "game/arena/score.h"
#include "game/arena/shoot.h"
#include "game/arena/shootenemy.h"
#include "game/arena/shootenemylarge.h"
#include "game/arena/small_enemy_spawner.h"
#include "game/core/names.h"
#include "tests/support/alloc_counter.h"

// Every C++ heap allocation of the process is counted (tests/support/alloc_counter).

namespace {

// An arena in full swing. Bullets fly in parallel lanes, spaced so that none
// meets another or an enemy during the run: the bullet count stays 500.
struct Arena {
  engine::VirtualTimeSource time;
  engine::Engine engine{time};
  engine::Preferences prefs;
  std::uint64_t frames = 0;

  Arena() {
    engine.set_prefs(&prefs);
    prefs.set_string(names::pref::kSlomo, "1");
    prefs.set_string(names::pref::kDoubleShoot, "1");
    engine::World& w = engine.world();

    engine::Prefab player_bullet("bullet", [](engine::GameObject& b) {
      b.set_tag(names::tag::kBullet);
      auto& body = b.add<engine::RigidBody2D>(engine::BodyType::Dynamic);
      body.contacts_only = true;
      b.add<engine::Collider2D>(0.1f);
      b.add<shoot>().bullet = body;
    });
    engine::Prefab large_bullet("bulletenemylarge", [](engine::GameObject& b) {
      b.set_tag(names::tag::kBulletEnemyLarge);
      auto& body = b.add<engine::RigidBody2D>(engine::BodyType::Dynamic);
      body.contacts_only = true;
      b.add<engine::Collider2D>(0.1f);
      b.add<shootenemylarge>().bulletenemy = body;
    });
    for (int i = 0; i < 500; ++i) {
      const engine::Vec2 at{static_cast<float>(i % 25) * 2.0f - 25.0f,
                            static_cast<float>(i / 25) * 2.0f};
      w.instantiate(i % 2 ? player_bullet : large_bullet, at, 0.0f);
    }

    // Fifty kinematic enemies well below the lanes; the large ones spin, so
    // their bodies are pushed every step. Their next shot lies beyond the run.
    for (int i = 0; i < 50; ++i) {
      engine::GameObject& e = w.create("enemy");
      e.transform().set_position({static_cast<float>(i) * 2.0f - 50.0f, -40.0f});
      e.add<engine::RigidBody2D>(engine::BodyType::Kinematic);
      e.add<engine::Collider2D>(0.5f);
      if (i % 2) {
        e.set_tag(names::tag::kEnemy);
        e.add<Enemy>().timebtwnshots = 1e9f;
      } else {
        e.set_tag(names::tag::kEnemyLarge);
        e.add<EnemyLarge>().timebtwnshots = 1e9f;
        e.add<LargeEnemyRotate>();
      }
    }

    // The spawners and the score label take part in every step too.
    engine::GameObject& point = w.create("spawn point");
    auto& small = w.create("small spawner").add<SmallEnemySpawner>();
    small.timebtwnshots = 1e9f;
    small.spawnpoint = point;
    auto& large = w.create("large spawner").add<LargeenemySpawner>();
    large.spawnpoint = point;
    large.timebtwnshots = 1e9f;
    auto& score = w.create("score").add<Score>();
    score.score = w.create("score label").add<engine::Text>();

    // Fill every buffer that grows on first use.
    for (int i = 0; i < 200; ++i) step();
    large.timebtwnshots = 1e9f;
  }

  // One frame of exactly one physics step.
  void step() {
    time.advance(engine.clock().fixed_step());
    engine.frame();
    ++frames;
  }
};

void BM_ArenaStep(benchmark::State& state) {
  Arena arena;
  const std::uint64_t steps_before = arena.engine.fixed_steps_run();
  const std::uint64_t allocations_before = testing_support::allocations_total();
  for (auto _ : state) arena.step();
  const auto steps = static_cast<double>(arena.engine.fixed_steps_run() - steps_before);
  const auto allocations =
      static_cast<double>(testing_support::allocations_total() - allocations_before);
  state.counters["allocs_per_step"] = steps > 0 ? allocations / steps : 0.0;
  state.counters["steps_per_frame"] = steps / static_cast<double>(state.iterations());
  state.counters["bullets"] =
      static_cast<double>(arena.engine.world().count_with_tag(names::tag::kBullet) +
                          arena.engine.world().count_with_tag(names::tag::kBulletEnemyLarge));
  state.counters["bodies"] = static_cast<double>(arena.engine.physics().body_count());
}
BENCHMARK(BM_ArenaStep)->Unit(benchmark::kMicrosecond);

// The small spawner's step with 500 small-enemy bullets in flight: the list
// is refilled and every bullet asked to go (a no-op after the first request).
void BM_SmallSpawnerCleanup(benchmark::State& state) {
  engine::VirtualTimeSource time;
  engine::Engine engine{time};
  engine::World& w = engine.world();
  for (int i = 0; i < 500; ++i) w.create("shot").set_tag(names::tag::kBulletEnemy);
  auto& spawner = w.create("small spawner").add<SmallEnemySpawner>();
  spawner.timebtwnshots = 1e9f;
  spawner.fixed_update();
  const std::uint64_t allocations_before = testing_support::allocations_total();
  for (auto _ : state) spawner.fixed_update();
  state.counters["allocs_per_step"] =
      static_cast<double>(testing_support::allocations_total() - allocations_before) /
      static_cast<double>(state.iterations());
}
BENCHMARK(BM_SmallSpawnerCleanup)->Unit(benchmark::kMicrosecond);

// Every object tagged X among 10,000: the cost follows the result size.
void BM_FindAllWithTag(benchmark::State& state) {
  engine::VirtualTimeSource time;
  engine::Engine engine{time};
  engine::World& w = engine.world();
  const auto tagged = static_cast<int>(state.range(0));
  for (int i = 0; i < 10'000; ++i) {
    engine::GameObject& o = w.create("object");
    o.set_tag(i < tagged ? std::string_view("X")
                         : (i % 2 ? names::tag::kEnemy : names::tag::kBulletEnemyLarge));
  }
  std::vector<engine::GameObject*> found;
  w.find_all_with_tag("X", found);
  const std::uint64_t allocations_before = testing_support::allocations_total();
  for (auto _ : state) {
    w.find_all_with_tag("X", found);
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["found"] = static_cast<double>(found.size());
  state.counters["allocs_per_call"] =
      static_cast<double>(testing_support::allocations_total() - allocations_before) /
      static_cast<double>(state.iterations());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FindAllWithTag)->Arg(10)->Arg(100)->Arg(1'000)->Arg(10'000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
