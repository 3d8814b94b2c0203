#pragma once

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/scene/components.h"

// The screen ripple of the game camera. A ripple jumps to full strength and
// fades by `Friction` every rendered frame, whatever the time scale, so it
// still dies away while the game is frozen.
class RipplePostProcessor : public engine::Behaviour {
 public:
  engine::Ref<engine::RippleEffect> RippleMaterial;
  float MaxAmount = 50.0f;
  float Friction = 0.9f;
  float Amount = 0.0f;
  engine::ObjectRef bullet;

  // Starts a ripple centred on `bullet`; a second call restarts it.
  void Ripple();

  void update() override;
};
