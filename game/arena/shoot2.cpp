/*
 * Instantiates shootbullet at the position and rotation of shootposition when W reads as pressed
 * in a physics step; either link unset means no shot.
 */
#include "game/arena/shoot2.h"

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keys.h"
#include "engine/runtime/engine.h"

void shoot2::fixed_update() {
  if (!engine().input().dev_pressed(engine::Key::W) || !shootposition || !shootbullet) return;
  const engine::Transform& at = shootposition->transform();
  world().instantiate(shootbullet, at.position(), at.rotation());
}
