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
  float speed = 100.0f;
  float timebtwnshots = 4.0f;
  float waves = 4.0f;
  engine::Prefab spawnenemysmall;
  engine::ObjectRef spawnpoint;

  void fixed_update() override;

 private:
  // Refilled every step; kept as a member so the step allocates nothing once
  // it has grown to the number of bullets in flight.
  std::vector<engine::GameObject*> kill;
};
