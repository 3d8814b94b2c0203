#pragma once

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

// Places large enemies from 30 s of level time on, ever more often, each from
// a random direction.
class LargeenemySpawner : public engine::Behaviour {
 public:
  float speed = 100.0f;            // kept for the design; unread
  float timebtwnshots = 4.0f;      // level time of the next spawn; set to 30 s at creation
  float waves = 4.0f;              // the spawn interval in seconds, set every step after 30 s
  engine::Prefab spawnenemylarge;  // the large enemy made at each spawn
  engine::ObjectRef spawnpoint;    // the spawn point, turned at random before each spawn

  void awake() override;
  void fixed_update() override;
};
