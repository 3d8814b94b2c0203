#pragma once

#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/input/keys.h"
#include "engine/ui/ui.h"

namespace engine {
class AudioSource;
}
class PlayerShoot;

// The run's screens for keyboard and controller players: key captions on the
// touch controls and the name entry's keys.
namespace run_controls {

// Marks a key caption for KeyHints.
// What a key caption says: the keyboard's keys or the controller's button,
// whichever the player used last. A control bound to an action names the
// keys that action has now (the options may have changed them).
class KeyHint : public engine::Component {
 public:
  std::string keyboard;  // "Enter"; for an action control, used when it has no keys
  std::string pad;       // "A"; for an action control, used when it has no button
  engine::Ref<engine::Button> control;
  // A control that turns: the keys of this axis's direction (-1 or +1).
  std::string axis;
  int direction = 0;
};

// The name entry's save: Enter while typing, or the controller's Start.
inline constexpr engine::Key kSaveKey = engine::Key::Enter;
inline constexpr engine::PadButton kSavePadButton = engine::PadButton::Start;

// A small caption naming a control's keys, placed under it (`offset_y` from
// its bottom edge, in canvas units), marked for KeyHints.
KeyHint& key_hint(engine::World& w, engine::Button& control, const std::string& keyboard,
                  const std::string& pad, float offset_y = -26.0f);
// The same caption right of the control, level with its middle.
void key_hint_beside(engine::World& w, engine::Button& control, const std::string& keyboard,
                     const std::string& pad);

// Shows every key caption while a keyboard or controller is in use and hides
// them on a touch or a click. The captions are found once, when it starts
// (hidden menus' captions too).
class KeyHints : public engine::Behaviour {
 public:
  void start() override;
  void update() override;

 private:
  void show(bool on);
  void write_captions();
  std::vector<engine::ObjectRef> hints_;
  bool shown_ = true;
  bool hidden_for_capture_ = false;
  bool pad_last_ = false;  // the controller was the input used last
};

// The name entry at the end of a run: the field is focused when the panel
// appears, holding the last saved name selected; Enter (while typing) or
// controller Start presses `save`; Down or the d-pad leaves the field for
// the focus ring.
class NameEntry : public engine::Behaviour {
 public:
  engine::ObjectRef panel;
  engine::Ref<engine::TextField> field;
  engine::Ref<engine::Button> save;

  void start() override;
  void update() override;

 private:
  bool was_open_ = false;
  bool had_focus_ = false;
};

// A short line on screen when a controller is plugged in or pulled out, for
// `seconds` of real time.
class ControllerNotice : public engine::Behaviour {
 public:
  engine::Ref<engine::Text> label;
  float seconds = 2.5f;
  void update() override;

 private:
  float left_ = 0.0f;
};

// Where a sound at the turret's facing (degrees, counter-clockwise from up)
// stands: -1 full left for a turret facing left, 1 full right.
float bearing_pan(float degrees);

// With the setting hold_to_fire: while Fire is held (finger, key or button)
// and can be pressed, the turret fires again every `interval` seconds of game
// time, with the shot sound. The press itself fires the first shot.
class HoldToFire : public engine::Behaviour {
 public:
  engine::Ref<engine::Button> fire;
  engine::Ref<PlayerShoot> shooter;
  engine::Ref<engine::AudioSource> shot;
  float interval = 0.2f;

  void update() override;

 private:
  float held_ = 0.0f;
};

}  // namespace run_controls
