/*
 * Feeds the ripple material its strength each update and then fades it, so the first update after
 * a ripple writes the full MaxAmount, 50 by default, and the next 45.
 */
#include "game/effects/ripple_post_processor.h"

#include "game/core/names.h"

void RipplePostProcessor::Ripple() {
  Amount = MaxAmount;
  engine::RippleEffect* effect = RippleMaterial.get();
  engine::GameObject* centre = bullet.get();
  if (effect && centre) {
    const engine::Vec2 at = centre->transform().position();
    effect->material.set_float(names::material::kCenterX, at.x);
    effect->material.set_float(names::material::kCenterY, at.y);
  }
}

void RipplePostProcessor::update() {
  if (engine::RippleEffect* effect = RippleMaterial.get()) {
    effect->material.set_float(names::material::kAmount, Amount);
  }
  Amount *= Friction;
}
