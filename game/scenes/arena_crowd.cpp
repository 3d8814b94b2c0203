/*
 * Tops the arena up to the enemy and bullet targets given at construction. The constructor builds
 * the prefabs once; top_up then counts live objects by tag and creates just the shortfall, so a
 * field at or above its target gets nothing. Random placement draws from one fixed-seed generator,
 * so the order of the draws decides where things land.
 */
#include "game/scenes/arena_crowd.h"

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "game/core/names.h"
#include "game/scenes/arena_prefabs.h"
#include "game/scenes/scene_values.h"

namespace {

// Clear of the small enemies' ring, so a shot crossing the band misses them.
constexpr float kBandInner = scene_values::kSmallRing + scene_values::kSmallEnemyRadius + 0.3f;

}  // namespace

ArenaCrowd::ArenaCrowd(engine::World& world, std::size_t enemies, std::size_t bullets,
                       bool continuous)
    : world_(world),
      enemies_(enemies),
      bullets_(bullets),
      small_(arena_prefabs::small_enemy()),
      large_(arena_prefabs::large_enemy()),
      large_bullet_(arena_prefabs::large_enemy_bullet()) {
  if (!continuous) large_bullet_ = without_continuous_collision(large_bullet_);
}

engine::Prefab ArenaCrowd::without_continuous_collision(const engine::Prefab& shot) {
  // The prefab is captured by value, so the result does not depend on the lifetime of the
  // argument.
  return engine::Prefab(shot.name(), [shot](engine::GameObject& root) {
    shot.build(root);
    // Still inside the build scope: the body is made after this.
    if (auto* body = root.get<engine::RigidBody2D>()) body->bullet = false;
  });
}

std::size_t ArenaCrowd::enemy_count() const {
  return world_.count_with_tag(names::tag::kEnemy) + world_.count_with_tag(names::tag::kEnemyLarge);
}

std::size_t ArenaCrowd::bullet_count() const {
  return world_.count_with_tag(names::tag::kBullet) +
         world_.count_with_tag(names::tag::kBulletEnemy) +
         world_.count_with_tag(names::tag::kBulletEnemyLarge);
}

std::size_t ArenaCrowd::top_up() {
  std::size_t added = 0;
  std::uniform_real_distribution<float> turn(0.0f, 360.0f);
  // The world is counted once and n then tracks the additions. next_enemy_ carries on between
  // calls: 0, 1 and 2 give small enemies, 3 a large one. The ratio holds for what is added, not
  // for what is alive.
  for (std::size_t n = enemy_count(); n < enemies_; ++n, ++added) {
    // Both kinds are built at the centre and stand on their ring.
    world_.instantiate(next_enemy_++ % 4 == 3 ? large_ : small_, {0.0f, 0.0f}, turn(rng_));
  }
  std::uniform_real_distribution<float> radius(kBandInner, scene_values::kBoundary - 0.5f);
  std::bernoulli_distribution clockwise(0.5);
  for (std::size_t n = bullet_count(); n < bullets_; ++n, ++added) {
    // The angle also sets the heading: a quarter turn either way from the radius, so the shot
    // starts out across the band, not towards the centre.
    const float angle = turn(rng_);
    const engine::Vec2 at = engine::rotate({0.0f, radius(rng_)}, angle);
    world_.instantiate(large_bullet_, at, angle + (clockwise(rng_) ? -90.0f : 90.0f));
  }
  return added;
}
