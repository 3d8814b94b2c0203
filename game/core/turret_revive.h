#pragma once

#include <functional>

#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {
class Collider2D;
class SpriteRenderer;
}  // namespace engine

// The one revive sequence both the run controller and the rewarded revive use:
// after `lead_seconds`, `bring_back` puts the turret back (the caller's own
// first step, which also makes the sprite transparent); then the sprite shows
// its reference colour and transparent in turn, 0.2 s each, five times each
// in all; at the end the collider turns solid. Every wait is real time, so the
// freeze of a hit does not hold it up.
struct TurretLook {
  engine::Ref<engine::SpriteRenderer> sprite;
  engine::Ref<engine::SpriteRenderer> reference;
  engine::Ref<engine::Collider2D> collider;

  // Transparent, or the colour the reference has at this moment.
  void show(bool visible) const;
};

engine::Routine revive_turret(float lead_seconds, std::function<void()> bring_back,
                              TurretLook look);
