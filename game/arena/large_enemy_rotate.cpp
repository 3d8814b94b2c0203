/*
 * Turns the object each physics step; 0.1 turns per second comes to 36 degrees a second.
 */
#include "game/arena/large_enemy_rotate.h"

#include "engine/core/random.h"
#include "engine/runtime/engine.h"

void LargeEnemyRotate::awake() {
  rot = engine().random().range(rotmin, rotmax);
}

void LargeEnemyRotate::fixed_update() {
  transform().rotate(rot * 360.0f * engine().clock().fixed_step());
}
