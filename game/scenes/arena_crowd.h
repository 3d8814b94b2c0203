#pragma once

#include <cstddef>
#include <random>

#include "engine/core/prefab.h"

namespace engine {
class World;
}

// Keeps the arena crowded for measuring (bench_run's stress scenario, and the
// window's with `--dev --crowd`): before each frame, what died since is
// replaced. Enemies go on their rings at random angles, three small ones to a
// large one. The bullets added are large enemies' shots, the kind that sprays
// the whole field: they pass through one another and through large enemies,
// so placed in the band outside the small ring and flying across it they live
// for seconds, as in a crowded late game. Everything else (the turret's
// shots, the small enemies' shots, the large ones cutting down small ones) is
// the game's own doing. What it adds is not in a run's replay, so a crowded
// run is a development run only.
class ArenaCrowd {
 public:
  static constexpr std::size_t kEnemies = 200;
  static constexpr std::size_t kBullets = 1000;

  // `continuous` false: the injected shots skip Box2D's continuous collision.
  ArenaCrowd(engine::World& world, std::size_t enemies, std::size_t bullets,
             bool continuous = true);

  // The same shot with Box2D's continuous collision off, to tell its share.
  static engine::Prefab without_continuous_collision(const engine::Prefab& shot);

  std::size_t enemy_count() const;
  std::size_t bullet_count() const;

  // Returns how many objects were added.
  std::size_t top_up();

 private:
  engine::World& world_;
  std::size_t enemies_, bullets_;
  std::size_t next_enemy_ = 0;
  std::mt19937 rng_{2024};
  engine::Prefab small_, large_, large_bullet_;
};
