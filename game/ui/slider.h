#pragma once

// A horizontal slider drawn as a track with a fill and a knob: a press on
// the track sets the value under the pointer and a drag carries it along;
// with the focus ring on it, Left / Right (arrows, d-pad) and the stick
// step it. Every change goes to `on_change`.
#include <functional>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"

namespace engine {
class Button;
}

class Slider : public engine::Behaviour {
 public:
  engine::Ref<engine::Button> track;  // takes the pointer and the focus
  engine::ObjectRef fill, knob;       // their size and place follow the value
  int min = 0, max = 100, step = 10;
  std::function<void(int)> on_change;

  // Shows `v` (clamped to the range) without calling on_change.
  void show(int v);
  int value() const { return value_; }
  // Sets `v` as a player would: shown, then on_change when it changed.
  void set(int v);

  void update() override;

 private:
  int value_ = 0;
  int dragging_ = -1;        // the pointer carrying the knob, or none
  float stick_wait_ = 0.0f;  // real seconds until a held stick steps again
  bool stick_held_ = false;
};
