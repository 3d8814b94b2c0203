#pragma once

#include "engine/core/behaviour.h"
#include "engine/core/object.h"

namespace engine {
class RigidBody2D;
}

// The small enemy's bullet: removed by nearly everything it touches.
class shootenemy : public engine::Behaviour {
 public:
  engine::Ref<engine::RigidBody2D> bulletenemy;  // the bullet's own body, whose velocity is set
  float speed = 10;                              // speed factor (set by the scene)

  void fixed_update() override;
  void on_contact(const engine::Contact& contact) override;
};
