#include "game/scenes/key_rebinding.h"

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

// Keys that belong to something no option moves: turning, the menus' press,
// fullscreen, the focus ring.
std::string_view reserved_for(Key k) {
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

std::string joined(const std::vector<std::string>& keys) {
  std::string out;
  for (const std::string& k : keys) {
    if (!out.empty()) out += ", ";
    out += k;
  }
  return out.empty() ? std::string("none") : out;
}

}  // namespace

void KeyRebinding::apply_stored(engine::Engine& engine) {
  auto* config = engine.service<GameConfig>();
  if (!config) return;
  config->keys = config->configured_keys;
  const std::string text = engine.prefs().get_string(names::pref::kKeys);
  if (!text.empty()) {
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_object()) {
      for (const auto& [action, keys] : j.items()) {
        std::vector<std::string> names;
        if (keys.is_array())
          for (const auto& k : keys)
            if (k.is_string() && engine::key_from_name(k.get<std::string>()))
              names.push_back(k.get<std::string>());
        if (!names.empty()) config->keys[action] = names;
      }
    } else {
      engine::log_error("Options: the stored keys are not readable; the configured keys are used");
    }
  }
  game_services::bind_controls(engine.input(), config->keys);
}

void KeyRebinding::awake() {
  show();
}

void KeyRebinding::Capture(int index) {
  if (index < 0 || index >= static_cast<int>(rows.size())) return;
  capturing_ = index;
  frames_ = 0;
  engine().ui().hold_keys(true);
  if (engine::Text* t = rows[static_cast<std::size_t>(index)].caption.get())
    t->set_text(rows[static_cast<std::size_t>(index)].title + ": press a key");
  if (engine::Text* m = message.get()) m->set_text("Escape keeps the keys as they are");
}

void KeyRebinding::finish() {
  capturing_ = -1;
  engine().ui().hold_keys(false);
  show();
}

void KeyRebinding::update() {
  if (capturing_ < 0) return;
  if (++frames_ < 2) return;  // the key or click that asked is not the answer
  const engine::Input& in = engine().input();
  std::optional<Key> pressed;
  for (int i = 0; i < engine::kKeyCount && !pressed; ++i)
    if (in.pressed(static_cast<Key>(i))) pressed = static_cast<Key>(i);
  if (!pressed) return;
  const Row& row = rows[static_cast<std::size_t>(capturing_)];
  engine::Text* m = message.get();
  const auto say = [m](const std::string& line) {
    if (m) m->set_text(line);
  };
  if (*pressed == Key::Escape) {
    say("Keys kept");
    return finish();
  }
  auto* config = engine().service<GameConfig>();
  if (!config) return finish();
  const std::string name(engine::key_name(*pressed));
  if (const std::string_view whose = reserved_for(*pressed); !whose.empty()) {
    say(name + " is for " + std::string(whose) + "; pick another key");
    return;  // still waiting
  }
  for (const auto& other : game_services::rebindable()) {
    if (other.action == row.action) continue;
    for (const std::string& k : game_services::keys_of(other.action, config->keys))
      if (k == name) {
        say(name + " is " + std::string(other.title) + "'s key already; pick another key");
        return;
      }
  }
  // Skip and restart on the revive menu keep theirs too.
  for (std::string_view fixed : {names::action::kSkip, names::action::kRestart})
    for (const std::string& k : game_services::keys_of(fixed, config->keys))
      if (k == name) {
        say(name + " is the revive menu's key already; pick another key");
        return;
      }
  config->keys[row.action] = {name};
  nlohmann::json stored = nlohmann::json::object();
  const std::string before = engine().prefs().get_string(names::pref::kKeys);
  if (!before.empty()) {
    const auto j = nlohmann::json::parse(before, nullptr, false);
    if (j.is_object()) stored = j;
  }
  stored[row.action] = {name};
  engine().prefs().set_string(names::pref::kKeys, stored.dump());
  game_services::bind_controls(engine().input(), config->keys);
  say(row.title + " is " + name + " now");
  finish();
}

void KeyRebinding::Reset() {
  if (capturing_ >= 0) finish();
  engine().prefs().delete_key(names::pref::kKeys);
  apply_stored(engine());
  if (engine::Text* m = message.get()) m->set_text("Keys back to the configured ones");
  show();
}

void KeyRebinding::show() {
  const auto* config = engine().service<GameConfig>();
  const game_services::KeyOverrides none;
  for (const Row& r : rows)
    if (engine::Text* t = r.caption.get())
      t->set_text(r.title + ": " +
                  joined(game_services::keys_of(r.action, config ? config->keys : none)));
}
