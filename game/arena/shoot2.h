#pragma once

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

// An extra muzzle that only the development key W fires.
class shoot2 : public engine::Behaviour {
 public:
  engine::Prefab shootbullet;       // the player bullet template
  engine::ObjectRef shootposition;  // the backward muzzle

  void fixed_update() override;
};
