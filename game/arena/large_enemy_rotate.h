#pragma once

#include "engine/core/behaviour.h"

// Spins a large enemy about its pivot at a rate drawn once, in turns per
// second of game time.
class LargeEnemyRotate : public engine::Behaviour {
 public:
  float rotmin = 0.07f;
  float rotmax = 0.15f;
  float rot = 0.0f;

  void awake() override;
  void fixed_update() override;
};
