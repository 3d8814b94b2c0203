#pragma once

#include "engine/core/behaviour.h"

// Turns the turret while a turn button is held or the horizontal axis is
// deflected: `rot` degrees per physics step per input, so slow motion slows
// the turning with everything else.
class Player : public engine::Behaviour {
 public:
  float rot = 100;     // degrees turned per step and per unit of input
  float hor = 0;       // the latest "Horizontal" axis reading
  bool jump = false;   // kept for the design; unused
  bool right = false;  // the right-turn control is held
  bool left = false;   // the left-turn control is held

  void OnPointerDownR() { right = true; }
  void OnPointerUpR() { right = false; }
  void OnPointerDownL() { left = true; }
  void OnPointerUpL() { left = false; }

  void fixed_update() override;
};
