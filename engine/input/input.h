#pragma once

#include <array>
#include <bitset>
#include <optional>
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

// Told of everything fed into the input before a frame, in order: the seam a
// run's recording listens at, so a playback that feeds the same calls sees
// the same frames. Focus and pause come from the engine's application hooks.
class InputFeedListener {
 public:
  virtual ~InputFeedListener() = default;
  virtual void fed_key(Key k, bool down) = 0;
  virtual void fed_pad_button(PadButton b, bool down) = 0;
  virtual void fed_pad_axis(PadAxis a, float value) = 0;
  virtual void fed_pointer(const PointerEvent& e) = 0;
  virtual void fed_text(std::string_view utf8) = 0;
  virtual void fed_pad_connection(bool connected, std::string_view name) = 0;
  virtual void fed_release_all() = 0;
  virtual void fed_focus(bool focused) = 0;
  virtual void fed_pause(bool paused) = 0;
};

// What drives a named axis: keys and pad buttons for each direction and,
// optionally, a stick.
struct AxisBinding {
  std::vector<Key> negative{}, positive{};
  std::vector<PadButton> pad_negative{}, pad_positive{};
  std::optional<PadAxis> stick{};
  float dead_zone = 0.35f;  // the stick reads 0 up to here, then a full -1 or +1
};

// The input state of one frame: keys pressed, held and released, named
// axes, pointer events (dispatched to UI controls by the UI system)
// and typed text. The platform layer (window events or a headless script)
// feeds it before the frame runs.
class Input {
 public:
  // Feeding.
  void key_down(Key k);
  void key_up(Key k);
  void pad_button(PadButton b, bool down);
  void pad_axis(PadAxis a, float value);  // -1..1
  void pointer(PointerEvent e) {
    if (listener_) listener_->fed_pointer(e);
    pointer_events_.push_back(e);
  }
  void text(std::string_view utf8) {
    if (listener_) listener_->fed_text(utf8);
    typed_text_ += utf8;
  }
  // The mouse wheel turned by `notches` (positive: away from the user).
  void wheel(float notches) { wheel_ += notches; }
  // A controller was plugged in (true) or pulled out (false) this frame.
  void pad_connection(bool connected, std::string_view name) {
    if (listener_) listener_->fed_pad_connection(connected, name);
    pad_change_ = connected ? 1 : -1;
    pad_change_name_ = name;
  }
  void release_all();
  // The application's focus and pause, as the engine hands them to the game.
  void note_focus(bool focused) {
    if (listener_) listener_->fed_focus(focused);
  }
  void note_pause(bool paused) {
    if (listener_) listener_->fed_pause(paused);
  }
  // One listener at a time (null: none); it must outlive its turn.
  void set_feed_listener(InputFeedListener* l) { listener_ = l; }
  InputFeedListener* feed_listener() const { return listener_; }

  // Reading (this frame).
  bool pressed(Key k) const { return pressed_[idx(k)]; }
  bool held(Key k) const { return held_[idx(k)] || pressed_[idx(k)]; }
  bool released(Key k) const { return released_[idx(k)]; }
  bool pad_pressed(PadButton b) const { return pad_pressed_[pidx(b)]; }
  bool pad_held(PadButton b) const { return pad_held_[pidx(b)]; }
  bool pad_released(PadButton b) const { return pad_released_[pidx(b)]; }
  float pad_axis(PadAxis a) const { return pad_axes_[static_cast<std::size_t>(a)]; }
  // Any key or controller button went down this frame, or any pointer.
  bool anything_pressed() const;
  // A bound axis, raw: per direction, any of its keys held counts one, any of
  // its pad buttons one, and the stick past its dead zone one; the sum is
  // clamped to -1..1, so it is exactly -1, 0 or +1. An unbound axis reads 0.
  float axis_raw(std::string_view name) const;
  const std::vector<PointerEvent>& pointer_events() const { return pointer_events_; }
  const std::string& typed_text() const { return typed_text_; }
  float wheel() const { return wheel_; }  // notches this frame
  // +1 if a controller was plugged in this frame, -1 if one was pulled out,
  // else 0; with the controller's name.
  int pad_change() const { return pad_change_; }
  const std::string& pad_change_name() const { return pad_change_name_; }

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
  const std::vector<PadButton>* action_pad(std::string_view action) const;

  // Named axes ("Horizontal") bound to keys, pad buttons and a stick; binding
  // a name again replaces its binding.
  void bind_axis(std::string name, AxisBinding binding);
  const AxisBinding* axis_binding(std::string_view name) const;

  // Frame boundary: clears this frame's edges and events.
  void end_frame();

 private:
  static std::size_t idx(Key k) { return static_cast<std::size_t>(k); }
  static std::size_t pidx(PadButton b) { return static_cast<std::size_t>(b); }

  std::bitset<kKeyCount> held_, pressed_, released_;
  std::bitset<kPadButtonCount> pad_held_, pad_pressed_, pad_released_;
  std::array<float, kPadAxisCount> pad_axes_{};
  std::vector<PointerEvent> pointer_events_;
  std::string typed_text_;
  float wheel_ = 0.0f;
  int pad_change_ = 0;
  std::string pad_change_name_;
  bool dev_keys_ = false;
  InputFeedListener* listener_ = nullptr;
  struct Binding {
    std::vector<Key> keys;
    std::vector<PadButton> pad;
  };
  std::unordered_map<std::string, Binding> bindings_;
  // Few, and read every frame: a list compared by name reads without a copy.
  std::vector<std::pair<std::string, AxisBinding>> axes_;
};

}  // namespace engine
