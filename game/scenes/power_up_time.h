#pragma once

#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/runtime/engine.h"

class Score;
namespace engine {
class Text;
}

namespace scenes {

struct GameParts;
struct GameBehaviours;

// A running power-up's time left on its control: the caption ("SLOW", "x2")
// reads the seconds left to a tenth ("9.7") while it runs, from Score's own
// timers, and comes back when it ends.
class PowerUpTime : public engine::Behaviour {
 public:
  engine::Ref<Score> score;
  engine::Ref<engine::Text> slow, double_shoot;
  std::string slow_caption, double_caption;

  void update() override;

 private:
  int slow_tenths_ = 0;
  int double_tenths_ = 0;
};

void wire_power_up_time(engine::World& w, const GameParts& parts, const GameBehaviours& made);

}  // namespace scenes
