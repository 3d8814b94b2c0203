#pragma once

#include <string_view>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"

namespace engine {
class Text;
}

// The options panel's "hold to fire" switch. Off (the default), each press
// of Fire fires once; on, holding Fire repeats at the turret's own cadence.
// The choice is stored under "holdtofire" and then holds over korvan.json's
// "hold_to_fire"; the run reads it from the game's configuration.
class HoldToFireOption : public engine::Behaviour {
 public:
  engine::Ref<engine::Text> caption;  // "HOLD TO FIRE: OFF" / "... ON"

  static std::string_view caption_for(bool on);

  void Toggle();
  void awake() override;

 private:
  void show();
};
