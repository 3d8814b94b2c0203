/*
 * Each physics step picks the spawn interval from the level time, then, once the due time has
 * passed, turns the spawn point and makes a large enemy there.
 */
#include "game/arena/largeenemy_spawner.h"

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/runtime/engine.h"

void LargeenemySpawner::awake() {
  // Equal to the curve's lowest threshold, so waves is already 10 when the first spawn comes just
  // after 30 s, and the next is due at 40.
  timebtwnshots = 30.0f;
}

void LargeenemySpawner::fixed_update() {
  engine::Random& random = engine().random();
  const float t = engine().clock().level_time();

  // The difficulty curve: the highest threshold passed decides.
  if (t > 200.0f) {
    waves = random.range(1.0f, 3.0f);
  } else if (t > 120.0f) {
    waves = random.range(2.0f, 5.0f);
  } else if (t > 90.0f) {
    waves = random.range(4.0f, 6.0f);
  } else if (t > 70.0f) {
    waves = 6.0f;
  } else if (t > 50.0f) {
    waves = 8.0f;
  } else if (t > 30.0f) {
    waves = 10.0f;
  }

  if (t > timebtwnshots) {
    if (engine::GameObject* point = spawnpoint.get()) {
      engine::Transform& at = point->transform();
      at.rotate(random.range(0.0f, 360.0f));
      world().instantiate(spawnenemylarge, at.position(), at.rotation());
    }
    timebtwnshots += waves;
  }
}
