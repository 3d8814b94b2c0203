#pragma once

#include <optional>
#include <string_view>

namespace engine {

// Our own key codes; the platform layer maps its events onto them.
enum class Key : int {
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Num0,
  Num1,
  Num2,
  Num3,
  Num4,
  Num5,
  Num6,
  Num7,
  Num8,
  Num9,
  Space,
  Escape,
  Enter,
  Backspace,
  Tab,
  Left,
  Right,
  Up,
  Down,
  F11,
  Delete,
  F3,  // after the others: replays keep the numbers of the keys before it
  Count
};

inline constexpr int kKeyCount = static_cast<int>(Key::Count);

std::string_view key_name(Key k);
// Accepts the names key_name gives ("A", "Space", "Escape", "Left", "F11"...),
// case-insensitive, plus "Esc" and "Return".
std::optional<Key> key_from_name(std::string_view name);

// Game-controller buttons we read.
enum class PadButton : int {
  South,
  East,
  West,
  North,
  Back,
  Start,
  DpadLeft,
  DpadRight,
  DpadUp,
  DpadDown,
  LeftShoulder,  // after the others: replays keep the numbers of the buttons before it
  RightShoulder,
  LeftStick,  // the sticks pressed in
  RightStick,
  Count
};
inline constexpr int kPadButtonCount = static_cast<int>(PadButton::Count);

// A controller button by the face letter or name most pads print on it:
// "A" "B" "X" "Y" (south, east, west, north), "Start", "Back", the d-pad's
// "Left" "Right" "Up" "Down", the shoulders "LB" "RB" and the sticks
// pressed in "LS" "RS"; exact case.
std::string_view pad_button_name(PadButton b);
std::optional<PadButton> pad_button_from_name(std::string_view name);

// Game-controller sticks we read, each -1..1.
enum class PadAxis : int { LeftX, LeftY, Count };
inline constexpr int kPadAxisCount = static_cast<int>(PadAxis::Count);

}  // namespace engine
