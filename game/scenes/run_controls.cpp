/*
 * Captions the run's controls with their keys or buttons, and runs the name entry, the controller
 * notice and hold-to-fire. key_hint and key_hint_beside put a KeyHint label on a control; KeyHints
 * gathers these labels once, in start, so hints must be made before it. From then on its update
 * picks the device last used, rewrites the captions and shows or hides them all together. The
 * other behaviours poll input on their own and share no state with it.
 */
#include "game/scenes/run_controls.h"

#include <cmath>

#include "engine/core/clock.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keys.h"
#include "engine/prefs/preferences.h"
#include "engine/runtime/engine.h"
#include "engine/scene/audio_source.h"
#include "engine/ui/ui_system.h"
#include "game/arena/player_shoot.h"
#include "game/core/game_config.h"
#include "game/core/names.h"
#include "game/frontend/native_share.h"
#include "game/ui/palette.h"
#include "game/ui/ui_kit.h"

namespace run_controls {

namespace {

// The label first reads both names, as in "S / X"; the KeyHint keeps them apart as fallbacks for
// when no binding is found.
KeyHint& hint_label(engine::World& w, engine::Button& control, const ui_kit::Place& place,
                    const std::string& keyboard, const std::string& pad) {
  auto& label = ui_kit::label(w, control.object(), control.object().name() + "Keys", place,
                              keyboard + " / " + pad, 28, palette::kTextDim);
  auto& hint = label.object().add<KeyHint>();
  hint.keyboard = keyboard;
  hint.pad = pad;
  hint.control = control;
  return hint;
}

// An empty list gives an empty string, which write_captions takes as a sign to use the hint's
// fallback.
template <class T, class Name>
std::string joined(const std::vector<T>& items, Name name) {
  std::string out;
  for (const T& item : items) {
    if (!out.empty()) out += " / ";
    out += name(item);
  }
  return out;
}

}  // namespace

KeyHint& key_hint(engine::World& w, engine::Button& control, const std::string& keyboard,
                  const std::string& pad, float offset_y) {
  return hint_label(w, control, {{0.5f, 0.0f}, {0, offset_y}, {320, 36}}, keyboard, pad);
}

// Anchored to the control's right edge and pivoted on its own left, so the text starts 16 units
// beside the control however long it is.
void key_hint_beside(engine::World& w, engine::Button& control, const std::string& keyboard,
                     const std::string& pad) {
  hint_label(w, control, {{1.0f, 0.5f}, {16, 0}, {200, 36}, {0.0f, 0.5f}}, keyboard, pad)
      .object()
      .get<engine::Text>()
      ->align = engine::Text::Align::Left;
}

void KeyHints::start() {
  hints_.clear();
  for (engine::Component* c : world().components_of_type<KeyHint>())
    hints_.emplace_back(c->object());
  // show returns early when nothing changes, so the flag is set to true first to make the hiding
  // really happen.
  shown_ = true;
  show(false);
  write_captions();
}

void KeyHints::write_captions() {
  const engine::Input& in = engine().input();
  for (const engine::ObjectRef& h : hints_) {
    engine::GameObject* o = h.get();
    const KeyHint* hint = o ? o->get<KeyHint>() : nullptr;
    engine::Text* text = o ? o->get<engine::Text>() : nullptr;
    if (!hint || !text) continue;
    // What is bound now: the action's keys or buttons, the axis's keys.
    std::string caption;
    // An action takes precedence over an axis. Axes are looked up for the keyboard only, so with a
    // controller an axis hint shows its `pad` text.
    const engine::Button* b = hint->control.get();
    const std::string_view action = b ? std::string_view(b->action) : std::string_view();
    if (pad_last_ && !action.empty()) {
      if (const auto* pads = in.action_pad(action))
        caption = joined(*pads, engine::pad_button_name);
    } else if (!pad_last_ && !action.empty()) {
      if (const auto* keys = in.action_keys(action)) caption = joined(*keys, engine::key_name);
    } else if (!pad_last_ && !hint->axis.empty()) {
      if (const engine::AxisBinding* axis = in.axis_binding(hint->axis))
        caption = joined(hint->direction < 0 ? axis->negative : axis->positive, engine::key_name);
    }
    if (caption.empty()) caption = pad_last_ ? hint->pad : hint->keyboard;
    if (text->text != caption) text->set_text(caption);
  }
}

void KeyHints::show(bool on) {
  if (shown_ == on) return;
  shown_ = on;
  for (const engine::ObjectRef& h : hints_)
    if (h) h->set_active(on);
}

void KeyHints::update() {
  // Out of a shared picture: hidden for the captured frame, back after it.
  const NativeShare* share = world().find_component<NativeShare>(true);
  const bool capturing = share && share->capturing;
  // The labels are toggled without touching `shown_`, so after the capture they return only if
  // they were showing before it.
  if (capturing != hidden_for_capture_ && shown_) {
    for (const engine::ObjectRef& h : hints_)
      if (h) h->set_active(!capturing);
  }
  hidden_for_capture_ = capturing;
  if (capturing) return;
  const engine::Input& in = engine().input();
  bool touched = false;
  for (const engine::PointerEvent& e : in.pointer_events())
    if (e.kind == engine::PointerEvent::Kind::Down) touched = true;
  // A touch hides the hints and ends the frame's work, so it wins over a key pressed at the same
  // time.
  if (touched) {
    show(false);
    return;
  }
  bool pad = false, keys = false;
  for (int k = 0; k < engine::kKeyCount && !keys; ++k)
    keys = in.pressed(static_cast<engine::Key>(k));
  for (int b = 0; b < engine::kPadButtonCount && !pad; ++b)
    pad = in.pad_pressed(static_cast<engine::PadButton>(b));
  // The stick counts only past half its travel, so a slight drift does not switch the captions.
  pad = pad || in.pad_axis(engine::PadAxis::LeftX) > 0.5f ||
        in.pad_axis(engine::PadAxis::LeftX) < -0.5f;
  if (!pad && !keys) return;
  // The captions name what the player just used (and the keys in force).
  const bool was = pad_last_;
  // When both devices are used in one frame, the keyboard wins.
  pad_last_ = pad && !keys;
  if (pad_last_ != was || !shown_) write_captions();
  show(true);
}

void NameEntry::start() {
  engine::Ref<engine::TextField> f = field;
  if (engine::Button* b = save.get()) {
    // The name saved is offered again next time (blank names are not).
    b->on_click.push_back([this, f] {
      const engine::TextField* t = f.get();
      if (t && t->text.find_first_not_of(" \t") != std::string::npos)
        engine().prefs().set_string(names::pref::kLastName, t->text);
    });
  }
}

void NameEntry::update() {
  engine::TextField* f = field.get();
  const bool open = panel && panel->active() && f;
  // Runs only on the frame the panel opens; later frames leave the text and the focus to the
  // player.
  if (open && !was_open_) {
    const std::string last = engine().prefs().get_string(names::pref::kLastName);
    if (!last.empty() && f->text.empty()) {
      f->text = last;
      f->selected = true;
    }
    engine().ui().focus(f);
  }
  was_open_ = open;
  if (!open) {
    had_focus_ = false;
    return;
  }
  const engine::Input& in = engine().input();
  // Last frame's focus counts too, so the save key still works on the frame in which the field
  // loses it. The controller's button needs no focus.
  const bool typing = had_focus_ || f->focused;
  if (engine::Button* b = save.get();
      b && b->interactable() &&
      (in.pad_pressed(kSavePadButton) || (typing && in.pressed(kSaveKey)))) {
    b->click();
  } else if (f->focused &&
             (in.pressed(engine::Key::Down) || in.pad_pressed(engine::PadButton::DpadDown))) {
    engine().ui().focus(nullptr);
  }
  had_focus_ = f->focused;
}

// A new change restarts the countdown with its own text. Unscaled time is used so the notice also
// runs out while the time scale is 0.
void ControllerNotice::update() {
  engine::Text* t = label.get();
  if (!t) return;
  const engine::Input& in = engine().input();
  if (in.pad_change() != 0) {
    t->set_text((in.pad_change() > 0 ? "Controller connected: " : "Controller disconnected: ") +
                in.pad_change_name());
    t->object().set_active(true);
    left_ = seconds;
  } else if (left_ > 0.0f) {
    left_ -= engine().clock().unscaled_delta();
    if (left_ <= 0.0f) t->object().set_active(false);
  }
}

// Only the sideways part of the direction counts: 0 and 180 degrees give about 0, 90 gives -1 and
// -90 gives 1.
float bearing_pan(float degrees) {
  return -std::sin(degrees * 3.14159265f / 180.0f);
}

void HoldToFire::update() {
  const auto* config = engine().service<GameConfig>();
  engine::Button* b = fire.get();
  PlayerShoot* gun = shooter.get();
  // Any failed condition drops the time gathered, so a new press waits a full interval for its
  // first shot here. An interval of 0 must not pass, or the loop below would never end.
  if (!config || !config->hold_to_fire || !b || !gun || !b->pressed() || !b->interactable() ||
      interval <= 0.0f) {
    held_ = 0.0f;
    return;
  }
  held_ += engine().clock().delta();
  // A long frame fires several times and keeps the rest: with an interval of 0.2, a frame of 0.5
  // gives two shots and carries 0.1 over.
  while (held_ >= interval) {
    held_ -= interval;
    gun->Shoot();
    if (engine::AudioSource* s = shot.get()) {
      s->set_pan(bearing_pan(gun->transform().rotation()));
      s->play();
    }
  }
}

}  // namespace run_controls
