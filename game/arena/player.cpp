/*
 * Adds up button and axis turns each physics step; both buttons held cancel each other out.
 */
#include "game/arena/player.h"

#include "engine/input/input.h"
#include "engine/runtime/engine.h"
#include "game/core/names.h"

void Player::fixed_update() {
  if (right) transform().rotate(rot);
  if (left) transform().rotate(-rot);
  hor = engine().input().axis_raw(names::axis::kHorizontal);
  transform().rotate(hor * rot);
}
