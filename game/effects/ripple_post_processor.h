#pragma once

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/scene/components.h"

// The screen ripple of the game camera. A ripple jumps to full strength and
// fades by `Friction` every rendered frame, whatever the time scale, so it
// still dies away while the game is frozen.
class RipplePostProcessor : public engine::Behaviour {
 public:
  engine::Ref<engine::RippleEffect> RippleMaterial;  // the camera's ripple effect
  float MaxAmount = 50.0f;                           // the strength a ripple starts at
  float Friction = 0.9f;                             // the share of the strength kept per step
  float Amount = 0.0f;                               // the current strength
  engine::ObjectRef bullet;  // the object the ripple centres on (the turret)

  // Starts a ripple centred on `bullet`; a second call restarts it.
  void Ripple();

  void update() override;
};
