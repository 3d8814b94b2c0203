/*
 * Lets the player give an action another key or controller button, and keeps that choice across
 * starts. Stored choices are laid over the configured ones in the shared GameConfig, and `bind`
 * passes the result to the input. On the screen, `Capture` starts a wait, `update` polls for an
 * answer each frame, and `take_key` or `take_button` refuses it or writes it to GameConfig and the
 * preferences and binds it. Each way out of a wait goes through `finish`, which releases the held
 * keys and repaints the rows.
 */
#include "game/scenes/key_rebinding.h"

#include <map>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/input/keys.h"
#include "engine/prefs/preferences.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "game/core/game_config.h"
#include "game/core/names.h"
#include "game/scenes/game_services.h"

namespace {

using engine::Key;
using engine::PadButton;

// Keys that belong to something no option moves: turning, the menus' press,
// fullscreen, the focus ring.
std::string_view reserved_for(Key k) {
  // An empty result means the key is free, and callers test for that. Escape needs no case:
  // `update` handles it before a key is taken.
  switch (k) {
    case Key::A:
    case Key::D:
    case Key::Left:
    case Key::Right:
      return "turning";
    case Key::Up:
    case Key::Down:
    case Key::Enter:
      return "the menus";
    case Key::F11:
      return "fullscreen";
    default:
      return {};
  }
}

// The controller's the same way: the d-pad turns and walks the menus, Back
// leaves them (and keeps the buttons while one is awaited).
std::string_view reserved_for(PadButton b) {
  switch (b) {
    case PadButton::DpadLeft:
    case PadButton::DpadRight:
      return "turning";
    case PadButton::DpadUp:
    case PadButton::DpadDown:
    case PadButton::Back:
      return "the menus";
    default:
      return {};
  }
}

// Two names give "Space, J"; an empty list gives "none", so a caption is never left blank after
// its colon.
std::string joined(const std::vector<std::string>& keys) {
  std::string out;
  for (const std::string& k : keys) {
    if (!out.empty()) out += ", ";
    out += k;
  }
  return out.empty() ? std::string("none") : out;
}

// The stored choices of one kind ({"fire": ["F"]}), the names `valid`
// accepts; an unreadable text is logged and gives none.
std::map<std::string, std::vector<std::string>> stored_choices(const std::string& text,
                                                               const char* what,
                                                               bool (*valid)(const std::string&)) {
  std::map<std::string, std::vector<std::string>> out;
  if (text.empty()) return out;
  // With exceptions off, a broken text gives a discarded value, which fails the object test below
  // just as a wrong type does.
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) {
    engine::log_error(std::string("Options: the stored ") + what +
                      " are not readable; the configured ones are used");
    return out;
  }
  // Entries are filtered one by one: {"fire": ["F", 3]} keeps F. An action left with no valid name
  // gets no entry, so an unusable choice cannot leave it without keys.
  for (const auto& [action, names] : j.items()) {
    std::vector<std::string> kept;
    if (names.is_array())
      for (const auto& n : names)
        if (n.is_string() && valid(n.get<std::string>())) kept.push_back(n.get<std::string>());
    if (!kept.empty()) out[action] = kept;
  }
  return out;
}

// Stores `names` as `action`'s choice under `key`, keeping the others.
void store_choice(engine::Preferences& prefs, std::string_view key, const std::string& action,
                  const std::string& name) {
  nlohmann::json stored = nlohmann::json::object();
  const std::string before = prefs.get_string(key);
  if (!before.empty()) {
    const auto j = nlohmann::json::parse(before, nullptr, false);
    if (j.is_object()) stored = j;
  }
  // The braces store a list of one name, the shape `stored_choices` reads back; it would drop a
  // bare string.
  stored[action] = {name};
  prefs.set_string(key, stored.dump());
}

// The other action of `action`'s screen that has the key (or button)
// `name` now, if any.
const game_services::Rebindable* holder(const std::string& action, const std::string& name,
                                        bool pad, const GameConfig& config) {
  // The first pass finds which screen the action belongs to, the second compares only actions of
  // that screen. The run and the revive menu can therefore share a key.
  const auto& all = game_services::rebindable();
  bool revive_menu = false;
  for (const auto& a : all)
    if (a.action == action) revive_menu = a.revive_menu;
  for (const auto& other : all) {
    if (other.action == action || other.revive_menu != revive_menu) continue;
    const auto names = pad ? game_services::pads_of(other.action, config.pads)
                           : game_services::keys_of(other.action, config.keys);
    for (const std::string& n : names)
      if (n == name) return &other;
  }
  return nullptr;
}

}  // namespace

// Safe to repeat, since it rebuilds the values from their defaults each time; `Reset` relies on
// that. Without a GameConfig it neither reads nor binds anything.
void KeyRebinding::apply_stored(engine::Engine& engine) {
  auto* config = engine.service<GameConfig>();
  if (!config) return;
  engine::Preferences& prefs = engine.prefs();
  // Start from the configured keys, or earlier choices would survive. A stored choice then
  // replaces the action's whole list: Space and J with a stored F become F alone.
  config->keys = config->configured_keys;
  for (auto& [action, keys] :
       stored_choices(prefs.get_string(names::pref::kKeys), "keys",
                      [](const std::string& n) { return engine::key_from_name(n).has_value(); }))
    config->keys[action] = keys;
  // Replaced whole, with no configured set beneath: the map holds just the player's choices.
  config->pads = stored_choices(
      prefs.get_string(names::pref::kPads), "controller buttons",
      [](const std::string& n) { return engine::pad_button_from_name(n).has_value(); });
  // Set first, so a missing or refused stored value leaves the default standing.
  config->dead_zone = kDefaultDeadZone;
  if (prefs.has_key(names::pref::kDeadZone)) {
    const float d = prefs.get_float(names::pref::kDeadZone);
    if (dead_zone_ok(d))
      config->dead_zone = d;
    else
      engine::log_error("Options: the stored dead zone is out of range; the built-in one is used");
  }
  bind(engine);
}

// Call after changing GameConfig: the keys, the buttons and the dead zone are handed over
// together.
void KeyRebinding::bind(engine::Engine& engine) {
  if (const auto* config = engine.service<GameConfig>())
    game_services::bind_controls(engine.input(), config->keys, config->pads, config->dead_zone);
}

void KeyRebinding::awake() {
  show();
}

// Without a message label the line is dropped.
void KeyRebinding::say(const std::string& line) {
  if (engine::Text* m = message.get()) m->set_text(line);
}

// An index outside the rows is ignored, which lets the take methods index `rows` unchecked; do not
// shorten `rows` during a wait. A second call moves the wait to the new row.
void KeyRebinding::Capture(int index) {
  if (index < 0 || index >= static_cast<int>(rows.size())) return;
  capturing_ = index;
  frames_ = 0;
  engine().ui().hold_keys(true);
  const Row& row = rows[static_cast<std::size_t>(index)];
  if (engine::Text* t = row.caption.get())
    t->set_text(row.title + (pad ? ": press a button" : ": press a key"));
  say(pad ? "Back or Escape keeps the buttons as they are" : "Escape keeps the keys as they are");
}

// Ends the wait before `show` puts the bindings back over the "press a key" caption.
void KeyRebinding::finish() {
  capturing_ = -1;
  engine().ui().hold_keys(false);
  show();
}

void KeyRebinding::update() {
  if (capturing_ < 0) return;
  // `Capture` sets the count to 0, so the first update makes it 1 and returns; input is read from
  // the second on.
  if (++frames_ < 2) return;  // the key or click that asked is not the answer
  const engine::Input& in = engine().input();
  // Either device's way out works on both screens, and it is tested before anything is taken.
  if (in.pressed(Key::Escape) || in.pad_pressed(PadButton::Back)) {
    say(pad ? "Buttons kept" : "Keys kept");
    return finish();
  }
  if (pad)
    take_button();
  else
    take_key();
}

void KeyRebinding::take_key() {
  const engine::Input& in = engine().input();
  std::optional<Key> pressed;
  // Stops at the first hit, so of two keys pressed in one frame the one with the lower enum value
  // wins.
  for (int i = 0; i < engine::kKeyCount && !pressed; ++i)
    if (in.pressed(static_cast<Key>(i))) pressed = static_cast<Key>(i);
  if (!pressed) return;
  const Row& row = rows[static_cast<std::size_t>(capturing_)];
  auto* config = engine().service<GameConfig>();
  if (!config) return finish();
  const std::string name(engine::key_name(*pressed));
  if (const std::string_view whose = reserved_for(*pressed); !whose.empty()) {
    say(name + " is for " + std::string(whose) + "; pick another key");
    return;  // still waiting
  }
  // `holder` skips the action itself, so pressing a key it already has is accepted and becomes its
  // only one.
  if (const auto* other = holder(row.action, name, false, *config)) {
    say(name + " is " + std::string(other->title) + "'s key already; pick another key");
    return;
  }
  // GameConfig must change before `bind` and `finish`, as both read the new key from it.
  config->keys[row.action] = {name};
  store_choice(engine().prefs(), names::pref::kKeys, row.action, name);
  bind(engine());
  say(row.title + " is " + name + " now");
  finish();
}

// Follows `take_key` step by step, with the controller's names, map and preference; a refusal
// likewise leaves the wait running.
void KeyRebinding::take_button() {
  const engine::Input& in = engine().input();
  std::optional<PadButton> pressed;
  for (int i = 0; i < engine::kPadButtonCount && !pressed; ++i)
    if (in.pad_pressed(static_cast<PadButton>(i))) pressed = static_cast<PadButton>(i);
  if (!pressed) return;
  const Row& row = rows[static_cast<std::size_t>(capturing_)];
  auto* config = engine().service<GameConfig>();
  if (!config) return finish();
  const std::string name(engine::pad_button_name(*pressed));
  if (const std::string_view whose = reserved_for(*pressed); !whose.empty()) {
    say(name + " is for " + std::string(whose) + "; pick another button");
    return;
  }
  if (const auto* other = holder(row.action, name, true, *config)) {
    say(name + " is " + std::string(other->title) + "'s button already; pick another button");
    return;
  }
  config->pads[row.action] = {name};
  store_choice(engine().prefs(), names::pref::kPads, row.action, name);
  bind(engine());
  say(row.title + " is " + name + " now");
  finish();
}

void KeyRebinding::Reset() {
  // End a running wait first, so the keys are released and the prompt is gone.
  if (capturing_ >= 0) finish();
  // Deletes this screen's choices alone; `apply_stored` then reads the other kind and the dead
  // zone again, so they stay.
  engine().prefs().delete_key(pad ? names::pref::kPads : names::pref::kKeys);
  apply_stored(engine());
  say(pad ? "Buttons back to the built-in ones" : "Keys back to the configured ones");
  show();
}

void KeyRebinding::show() {
  const auto* config = engine().service<GameConfig>();
  // Stands in when there is no GameConfig, so the rows can still be looked up, without any
  // choices.
  const game_services::KeyOverrides none;
  for (const Row& r : rows)
    if (engine::Text* t = r.caption.get())
      t->set_text(r.title + ": " +
                  joined(pad ? game_services::pads_of(r.action, config ? config->pads : none)
                             : game_services::keys_of(r.action, config ? config->keys : none)));
}
