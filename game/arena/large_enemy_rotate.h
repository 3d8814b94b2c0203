#pragma once

#include "engine/core/behaviour.h"

// Spins a large enemy about its pivot at a rate drawn once, in turns per
// second of game time.
class LargeEnemyRotate : public engine::Behaviour {
 public:
  float rotmin = 0.07f;  // the slowest spin, in turns per second
  float rotmax = 0.15f;  // the fastest spin, in turns per second
  float rot = 0.0f;      // this enemy's spin in turns per second, drawn when it appears

  void awake() override;
  void fixed_update() override;
};
