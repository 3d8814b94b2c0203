#include "engine/ui/ui.h"

namespace engine {

void Button::set_interactable(bool i) {
  interactable_ = i;
  if (!i) pressed_count_ = 0;
}

void Button::pointer_down() {
  if (!interactable_ || !object().active()) return;
  ++pressed_count_;
  for (std::size_t i = 0; i < on_pointer_down.size(); ++i) on_pointer_down[i]();
}

void Button::pointer_up(bool inside) {
  if (pressed_count_ == 0) return;
  --pressed_count_;
  // Pointer-up reaches a held control even if it became non-interactable in
  // between, so a turn button can never stick.
  for (std::size_t i = 0; i < on_pointer_up.size(); ++i) on_pointer_up[i]();
  if (inside && interactable_ && object().active()) click();
}

void Button::click() {
  if (!interactable_ || !object().active()) return;
  for (std::size_t i = 0; i < on_click.size(); ++i) on_click[i]();
}

void Button::on_activation_changed(bool active) {
  if (!active) pressed_count_ = 0;
}

void TextField::type(std::string_view utf8) {
  // Whole code points only: a limit that cut a character in two would leave
  // a name that is no longer valid UTF-8.
  if (selected && !utf8.empty()) text.clear();
  selected = false;
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t n = 1;
    while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) ++n;
    const std::string_view point = utf8.substr(i, n);
    i += n;
    if (point == "\n" || point == "\r") continue;
    if (max_bytes && text.size() + point.size() > max_bytes) break;
    text.append(point);
  }
}

void TextField::backspace() {
  if (selected) text.clear();
  selected = false;
  if (text.empty()) return;
  // Remove one whole UTF-8 code point.
  std::size_t n = text.size() - 1;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  text.erase(n);
}

}  // namespace engine
