/*
 * Maps key and pad button codes to names and back through two tables indexed by enum value. Codes
 * out of range read "?", and names without a match give nullopt.
 */
#include "engine/input/keys.h"

#include <array>
#include <cctype>
#include <string>

namespace engine {
namespace {

// Position is the code, so the order must follow Key exactly. A missing name would still compile,
// leaving the last entry empty.
constexpr std::array<std::string_view, kKeyCount> kNames = {
    "A",   "B",    "C",     "D",  "E",    "F",   "G",      "H",      "I",     "J",
    "K",   "L",    "M",     "N",  "O",    "P",   "Q",      "R",      "S",     "T",
    "U",   "V",    "W",     "X",  "Y",    "Z",   "0",      "1",      "2",     "3",
    "4",   "5",    "6",     "7",  "8",    "9",   "Space",  "Escape", "Enter", "Backspace",
    "Tab", "Left", "Right", "Up", "Down", "F11", "Delete", "F3"};

constexpr std::array<std::string_view, kPadButtonCount> kPadNames = {
    "A", "B", "X", "Y", "Back", "Start", "Left", "Right", "Up", "Down", "LB", "RB", "LS", "RS"};

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values other than EOF, so the cast keeps bytes above 127
    // valid.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

std::string_view key_name(Key k) {
  const int i = static_cast<int>(k);
  // The range check also catches Key::Count, which has no entry.
  return i >= 0 && i < kKeyCount ? kNames[static_cast<std::size_t>(i)] : std::string_view("?");
}

std::optional<Key> key_from_name(std::string_view name) {
  // Aliases work one way: "Esc" gives Key::Escape, which key_name writes as "Escape".
  if (iequals(name, "Esc")) return Key::Escape;
  if (iequals(name, "Return")) return Key::Enter;
  for (int i = 0; i < kKeyCount; ++i) {
    if (iequals(name, kNames[static_cast<std::size_t>(i)])) return static_cast<Key>(i);
  }
  return std::nullopt;
}

std::string_view pad_button_name(PadButton b) {
  const int i = static_cast<int>(b);
  return i >= 0 && i < kPadButtonCount ? kPadNames[static_cast<std::size_t>(i)]
                                       : std::string_view("?");
}

std::optional<PadButton> pad_button_from_name(std::string_view name) {
  for (int i = 0; i < kPadButtonCount; ++i)
    if (name == kPadNames[static_cast<std::size_t>(i)]) return static_cast<PadButton>(i);
  return std::nullopt;
}

}  // namespace engine
