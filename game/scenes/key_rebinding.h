#pragma once

// The options' KEYS screen: each action's keys on a button; pressing one
// waits for the next key, which becomes that action's key unless another
// action (or turning, the menus' Enter, fullscreen) has it already, which is
// refused with a line saying whose it is. Escape while waiting keeps the
// keys. RESET gives back the configured keys. Choices are stored under
// "keys" and bound at once; replays record the keys in force.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"

namespace engine {
class Text;
}

class KeyRebinding : public engine::Behaviour {
 public:
  struct Row {
    std::string action;
    std::string title;  // "FIRE"
    engine::Ref<engine::Text> caption;
  };
  std::vector<Row> rows;
  engine::Ref<engine::Text> message;  // what the last press did

  // Waits for the next key for rows[index].
  void Capture(int index);
  void Reset();

  void awake() override;
  void update() override;

  // Applies the stored choices over the configured keys (each scene and the
  // app at start) and binds them.
  static void apply_stored(engine::Engine& engine);

 private:
  void show();
  void finish();
  int capturing_ = -1;
  int frames_ = 0;  // frames waited: the press that started it is not the key
};
