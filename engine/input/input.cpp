#include "engine/input/input.h"

#include <cmath>

namespace engine {

void Input::key_down(Key k) {
  if (!held_[idx(k)]) pressed_[idx(k)] = true;
  held_[idx(k)] = true;
}

void Input::key_up(Key k) {
  if (held_[idx(k)]) released_[idx(k)] = true;
  held_[idx(k)] = false;
}

void Input::pad_button(PadButton b, bool down) {
  const auto i = pidx(b);
  if (down && !pad_held_[i]) pad_pressed_[i] = true;
  if (!down && pad_held_[i]) pad_released_[i] = true;
  pad_held_[i] = down;
}

void Input::pad_axis_x(float value) {
  pad_x_ = value;
}

void Input::release_all() {
  for (int k = 0; k < kKeyCount; ++k) key_up(static_cast<Key>(k));
  for (int b = 0; b < kPadButtonCount; ++b) pad_button(static_cast<PadButton>(b), false);
  pad_x_ = 0.0f;
}

float Input::axis_raw(std::string_view name) const {
  if (name != "Horizontal") return 0.0f;
  float v = 0.0f;
  if (held(Key::D) || held(Key::Right)) v += 1.0f;
  if (held(Key::A) || held(Key::Left)) v -= 1.0f;
  if (pad_held(PadButton::DpadRight)) v += 1.0f;
  if (pad_held(PadButton::DpadLeft)) v -= 1.0f;
  constexpr float kDeadZone = 0.35f;
  if (pad_x_ > kDeadZone) v += 1.0f;
  if (pad_x_ < -kDeadZone) v -= 1.0f;
  if (v > 1.0f) v = 1.0f;
  if (v < -1.0f) v = -1.0f;
  return v;
}

void Input::bind(std::string action, std::vector<Key> keys, std::vector<PadButton> pad) {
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

void Input::end_frame() {
  pressed_.reset();
  released_.reset();
  pad_pressed_.reset();
  pad_released_.reset();
  pointer_events_.clear();
  typed_text_.clear();
}

}  // namespace engine
