#pragma once

// The options' KEYS and BUTTONS screens: each action's keys (or controller
// button) on a button; pressing one waits for the next key (or controller
// button), which becomes that action's unless another action of the same
// screen (the run's or the revive menu's) or turning, the menus' Enter,
// fullscreen (on the controller the d-pad and Back) has it already, which
// is refused with a line saying whose it is. Escape (or the
// controller's Back) while waiting keeps them. RESET gives back the
// configured keys (the built-in buttons). Choices are stored under "keys"
// and "pads" and bound at once; replays record the bindings in force.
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
  bool pad = false;                   // the controller's buttons, not the keys

  // Waits for the next key (or button) for rows[index].
  void Capture(int index);
  void Reset();
  // Stops waiting, keeping what was bound (the screen is left).
  void Cancel() {
    if (capturing_ >= 0) finish();
  }
  bool capturing() const { return capturing_ >= 0; }

  void awake() override;
  void update() override;

  // Applies the stored choices (keys over the configured ones, controller
  // buttons, the stick's dead zone) and binds them: the app at start.
  static void apply_stored(engine::Engine& engine);
  // Binds what GameConfig holds now.
  static void bind(engine::Engine& engine);

 private:
  void show();
  void finish();
  void take_key();
  void take_button();
  void say(const std::string& line);
  int capturing_ = -1;
  int frames_ = 0;  // frames waited: the press that started it is not the answer
};
