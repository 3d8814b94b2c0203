#pragma once

#include "engine/core/behaviour.h"

// Turns the turret while a turn button is held or the horizontal axis is
// deflected: `rot` degrees per physics step per input, so slow motion slows
// the turning with everything else.
class Player : public engine::Behaviour {
 public:
  float rot = 100;
  float hor = 0;
  bool jump = false;
  bool right = false;
  bool left = false;

  void OnPointerDownR() { right = true; }
  void OnPointerUpR() { right = false; }
  void OnPointerDownL() { left = true; }
  void OnPointerUpL() { left = false; }

  void fixed_update() override;
};
