/*
 * Turns fed key, button and stick calls into per-frame edges plus lasting held state, and answers
 * queries on named actions and axes from them. Each feeding call tells the listener before it
 * changes state. Feed before the frame's reads and call end_frame after them: it drops the edges,
 * while held keys and stick values carry over.
 */
#include "engine/input/input.h"

#include <algorithm>

namespace engine {

void Input::key_down(Key k) {
  if (listener_) listener_->fed_key(k, true);
  // The edge is set only on a change from up to down, so repeated downs of a held key press once.
  // A down and up within one frame leaves both edges set, and held() still reads true through
  // pressed_.
  if (!held_[idx(k)]) pressed_[idx(k)] = true;
  held_[idx(k)] = true;
}

void Input::key_up(Key k) {
  if (listener_) listener_->fed_key(k, false);
  if (held_[idx(k)]) released_[idx(k)] = true;
  held_[idx(k)] = false;
}

void Input::pad_button(PadButton b, bool down) {
  if (listener_) listener_->fed_pad_button(b, down);
  const auto i = pidx(b);
  if (down && !pad_held_[i]) pad_pressed_[i] = true;
  if (!down && pad_held_[i]) pad_released_[i] = true;
  pad_held_[i] = down;
}

void Input::pad_axis(PadAxis a, float value) {
  if (listener_) listener_->fed_pad_axis(a, value);
  pad_axes_[static_cast<std::size_t>(a)] = value;
}

void Input::release_all() {
  // Heard as one call: its key and button releases follow from what is held.
  InputFeedListener* l = listener_;
  if (l) l->fed_release_all();
  // Muted so the loops below don't report each release again; a playback would otherwise get them
  // on top of the one call. Keys that are not held yield no released edge.
  listener_ = nullptr;
  for (int k = 0; k < kKeyCount; ++k) key_up(static_cast<Key>(k));
  for (int b = 0; b < kPadButtonCount; ++b) pad_button(static_cast<PadButton>(b), false);
  pad_axes_.fill(0.0f);
  listener_ = l;
}

// The pointer goes into axes_, so binding a new name may invalidate it.
const AxisBinding* Input::axis_binding(std::string_view name) const {
  for (const auto& [bound, binding] : axes_)
    if (bound == name) return &binding;
  return nullptr;
}

float Input::axis_raw(std::string_view name) const {
  const AxisBinding* axis = axis_binding(name);
  if (!axis) return 0.0f;
  auto any_key = [this](const std::vector<Key>& keys) {
    for (Key k : keys)
      if (held(k)) return 1.0f;
    return 0.0f;
  };
  auto any_button = [this](const std::vector<PadButton>& buttons) {
    for (PadButton b : buttons)
      if (pad_held(b)) return 1.0f;
    return 0.0f;
  };
  // Opposite directions cancel: a positive key held with the stick at -0.5 and a dead zone of 0.35
  // gives 1 - 1 = 0. A key and a pad button together give 2, clamped to 1.
  float v = any_key(axis->positive) - any_key(axis->negative) + any_button(axis->pad_positive) -
            any_button(axis->pad_negative);
  if (axis->stick) {
    const float x = pad_axis(*axis->stick);
    if (x > axis->dead_zone) v += 1.0f;
    if (x < -axis->dead_zone) v -= 1.0f;
  }
  return std::clamp(v, -1.0f, 1.0f);
}

void Input::bind_axis(std::string name, AxisBinding binding) {
  for (auto& [bound, existing] : axes_)
    if (bound == name) {
      existing = std::move(binding);
      return;
    }
  axes_.emplace_back(std::move(name), std::move(binding));
}

void Input::bind(std::string action, std::vector<Key> keys, std::vector<PadButton> pad) {
  // Replaces both lists, so rebinding without pad buttons drops the old ones.
  bindings_[std::move(action)] = Binding{std::move(keys), std::move(pad)};
}

bool Input::action_pressed(std::string_view action) const {
  auto it = bindings_.find(std::string(action));
  if (it == bindings_.end()) return false;
  for (Key k : it->second.keys)
    if (pressed(k)) return true;
  for (PadButton b : it->second.pad)
    if (pad_pressed(b)) return true;
  return false;
}

bool Input::action_released(std::string_view action) const {
  auto it = bindings_.find(std::string(action));
  if (it == bindings_.end()) return false;
  for (Key k : it->second.keys)
    if (released(k)) return true;
  for (PadButton b : it->second.pad)
    if (pad_released(b)) return true;
  return false;
}

const std::vector<Key>* Input::action_keys(std::string_view action) const {
  auto it = bindings_.find(std::string(action));
  return it == bindings_.end() ? nullptr : &it->second.keys;
}

const std::vector<PadButton>* Input::action_pad(std::string_view action) const {
  auto it = bindings_.find(std::string(action));
  return it == bindings_.end() ? nullptr : &it->second.pad;
}

void Input::end_frame() {
  pressed_.reset();
  released_.reset();
  pad_pressed_.reset();
  pad_released_.reset();
  pointer_events_.clear();
  typed_text_.clear();
  wheel_ = 0.0f;
  // The controller's name stays behind; it belongs to this frame only while pad_change_ is
  // nonzero.
  pad_change_ = 0;
}

bool Input::anything_pressed() const {
  if (pressed_.any() || pad_pressed_.any()) return true;
  for (const PointerEvent& e : pointer_events_)
    if (e.kind == PointerEvent::Kind::Down) return true;
  return false;
}

}  // namespace engine
