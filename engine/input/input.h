#pragma once

#include <array>
#include <bitset>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"
#include "engine/input/keys.h"

namespace engine {

// Pointer events of this frame, in window pixels; several pointers at once.
struct PointerEvent {
  enum class Kind { Down, Up, Move };
  Kind kind;
  int pointer_id;  // mouse is 0, touches count from 1
  Vec2 pixel;
};

// The input state of one frame: keys pressed, held and released, the raw
// horizontal axis, pointer events (dispatched to UI controls by the UI system)
// and typed text. The platform layer (window events or a headless script)
// feeds it before the frame runs.
class Input {
 public:
  // Feeding.
  void key_down(Key k);
  void key_up(Key k);
  void pad_button(PadButton b, bool down);
  void pad_axis_x(float value);  // left stick, -1..1
  void pointer(PointerEvent e) { pointer_events_.push_back(e); }
  void text(std::string_view utf8) { typed_text_ += utf8; }
  void release_all();

  // Reading (this frame).
  bool pressed(Key k) const { return pressed_[idx(k)]; }
  bool held(Key k) const { return held_[idx(k)] || pressed_[idx(k)]; }
  bool released(Key k) const { return released_[idx(k)]; }
  bool pad_pressed(PadButton b) const { return pad_pressed_[pidx(b)]; }
  bool pad_held(PadButton b) const { return pad_held_[pidx(b)]; }
  bool pad_released(PadButton b) const { return pad_released_[pidx(b)]; }
  // Raw axis: keys give exactly -1, 0 or +1; the stick is snapped the same way
  // past its dead zone; the d-pad adds like keys. Only "Horizontal" exists.
  float axis_raw(std::string_view name) const;
  const std::vector<PointerEvent>& pointer_events() const { return pointer_events_; }
  const std::string& typed_text() const { return typed_text_; }

  // Development keys act only when the game runs with --dev.
  void set_dev_keys(bool on) { dev_keys_ = on; }
  bool dev_keys() const { return dev_keys_; }
  bool dev_pressed(Key k) const { return dev_keys_ && pressed(k); }
  bool dev_held(Key k) const { return dev_keys_ && held(k); }

  // Named actions ("fire", "swap", "pause", "back") bound to keys and pad
  // buttons; the UI system uses them to reach controls from the keyboard.
  void bind(std::string action, std::vector<Key> keys, std::vector<PadButton> pad = {});
  bool action_pressed(std::string_view action) const;
  bool action_released(std::string_view action) const;
  const std::vector<Key>* action_keys(std::string_view action) const;

  // Frame boundary: clears this frame's edges and events.
  void end_frame();

 private:
  static std::size_t idx(Key k) { return static_cast<std::size_t>(k); }
  static std::size_t pidx(PadButton b) { return static_cast<std::size_t>(b); }

  std::bitset<kKeyCount> held_, pressed_, released_;
  std::bitset<kPadButtonCount> pad_held_, pad_pressed_, pad_released_;
  float pad_x_ = 0.0f;
  std::vector<PointerEvent> pointer_events_;
  std::string typed_text_;
  bool dev_keys_ = false;
  struct Binding {
    std::vector<Key> keys;
    std::vector<PadButton> pad;
  };
  std::unordered_map<std::string, Binding> bindings_;
};

}  // namespace engine
