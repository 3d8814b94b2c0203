#pragma once

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

// Places large enemies from 30 s of level time on, ever more often, each from
// a random direction.
class LargeenemySpawner : public engine::Behaviour {
 public:
  float speed = 100.0f;
  float timebtwnshots = 4.0f;
  float waves = 4.0f;
  engine::Prefab spawnenemylarge;
  engine::ObjectRef spawnpoint;

  void awake() override;
  void fixed_update() override;
};
