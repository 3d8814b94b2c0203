#include "game/arena/small_enemy_spawner.h"

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/runtime/engine.h"
#include "game/core/names.h"

void SmallEnemySpawner::fixed_update() {
  engine::World& w = world();
  engine::Random& random = engine().random();
  const float t = engine().clock().level_time();

  w.find_all_with_tag(names::tag::kBulletEnemy, kill);

  waves = random.range(1.5f, 2.0f);
  if (t > 50.0f) waves = random.range(1.0f, 2.5f);
  if (t > 80.0f) waves = random.range(0.5f, 1.0f);

  // The next spawn is the scheduled time plus the interval, never "now plus",
  // so a late step does not push the whole curve back.
  if (t > timebtwnshots) {
    if (engine::GameObject* point = spawnpoint.get()) {
      engine::Transform& at = point->transform();
      at.rotate(36.0f);
      w.instantiate(spawnenemysmall, at.position(), at.rotation());
    }
    timebtwnshots += waves;
  }

  // Asking again every step is harmless: the first request keeps its time.
  for (engine::GameObject* bullet : kill) w.destroy_after(*bullet, 2.0f);
}
