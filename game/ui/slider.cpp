/*
 * Turns pointer, key and stick input into a stepped integer value and draws it as a fill width and
 * a knob position. Player input passes through set(), which rounds to a step, and then show(),
 * which clamps, stores and draws. Pointers are handled first and need no focus; keys and stick
 * count only while the track has it.
 */
#include "game/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/clock.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"

namespace {

constexpr float kStickFirst = 0.35f;   // real seconds before a held stick repeats
constexpr float kStickRepeat = 0.12f;  // then a step every so often
constexpr float kStickPast = 0.5f;     // how far the stick must lean

}  // namespace

void Slider::show(int v) {
  value_ = std::clamp(v, min, max);
  // An empty range draws at 0 instead of dividing by zero. In 0..100, a value of 30 on a track 400
  // wide gives 120.
  const float t = max > min ? static_cast<float>(value_ - min) / static_cast<float>(max - min) : 0;
  const engine::Button* b = track.get();
  const auto* e = b ? b->object().get<engine::UIElement>() : nullptr;
  if (!e) return;
  const float width = e->size.x;
  if (engine::GameObject* f = fill.get())
    if (auto* fe = f->get<engine::UIElement>()) fe->size.x = width * t;
  if (engine::GameObject* k = knob.get())
    if (auto* ke = k->get<engine::UIElement>()) ke->anchored_position.x = width * t;
}

void Slider::set(int v) {
  // Whole steps from the bottom of the range.
  const int stepped =
      min + static_cast<int>(std::lround(static_cast<double>(v - min) / step)) * step;
  // The comparison follows the clamp in show(), so pushing past either end does not call on_change
  // again.
  const int before = value_;
  show(stepped);
  if (value_ != before && on_change) on_change(value_);
}

void Slider::update() {
  engine::Button* b = track.get();
  if (!b || !b->object().active() || !b->interactable()) {
    // Forgets the drag, so a slider that comes back needs a new press.
    dragging_ = -1;
    return;
  }
  engine::UISystem& ui = engine().ui();
  const engine::Input& in = engine().input();
  const auto* e = b->object().get<engine::UIElement>();
  const auto value_at = [&](float pixel_x) {
    const engine::Rect r = ui.pixel_rect(*e);
    const float t = r.w > 0 ? std::clamp((pixel_x - r.x) / r.w, 0.0f, 1.0f) : 0.0f;
    return min + static_cast<int>(std::lround(t * static_cast<float>(max - min)));
  };
  for (const engine::PointerEvent& ev : in.pointer_events()) {
    if (ev.kind == engine::PointerEvent::Kind::Down && ui.hit(world(), ev.pixel) == &b->object()) {
      // Remembering the pointer lets the drag go on outside the track, where value_at() holds it
      // to the nearer end.
      dragging_ = ev.pointer_id;
      set(value_at(ev.pixel.x));
    } else if (ev.pointer_id == dragging_) {
      set(value_at(ev.pixel.x));
      if (ev.kind == engine::PointerEvent::Kind::Up) dragging_ = -1;
    }
  }
  if (ui.focused_button() != b || ui.keys_held()) {
    stick_held_ = false;
    return;
  }
  using engine::Key;
  using engine::PadButton;
  if (in.pressed(Key::Left) || in.pad_pressed(PadButton::DpadLeft)) set(value_ - step);
  if (in.pressed(Key::Right) || in.pad_pressed(PadButton::DpadRight)) set(value_ + step);
  const float x = in.pad_axis(engine::PadAxis::LeftX);
  const int lean = x > kStickPast ? 1 : x < -kStickPast ? -1 : 0;
  if (lean == 0) {
    stick_held_ = false;
    return;
  }
  // A fresh lean steps at once, then waits the longer first delay.
  if (!stick_held_) {
    stick_held_ = true;
    stick_wait_ = kStickFirst;
    set(value_ + lean * step);
    return;
  }
  stick_wait_ -= engine().clock().unscaled_delta();
  if (stick_wait_ <= 0.0f) {
    // Adding keeps the overshoot: a wait that ended at -0.02 leaves 0.10 until the next step, so
    // the pace stays even.
    stick_wait_ += kStickRepeat;
    set(value_ + lean * step);
  }
}
