#pragma once

#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

// Places small enemies around the arena on a schedule of level time that
// tightens after 50 and 80 s, each from the next of ten directions, and clears
// away small-enemy bullets 2 s after they first exist.
class SmallEnemySpawner : public engine::Behaviour {
 public:
  float speed = 100.0f;            // kept for the design; unread
  float timebtwnshots = 4.0f;      // level time of the next spawn; the scene gives the first
  float waves = 4.0f;              // the current spawn interval in seconds, drawn every step
  engine::Prefab spawnenemysmall;  // the small enemy made at each spawn
  engine::ObjectRef spawnpoint;    // the spawn point, turned 36 degrees before each spawn

  void fixed_update() override;

 private:
  // Refilled every step; kept as a member so the step allocates nothing once
  // it has grown to the number of bullets in flight.
  std::vector<engine::GameObject*> kill;
};
