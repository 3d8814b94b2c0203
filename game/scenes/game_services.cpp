/*
 * Hands the game's services to an engine and sets up its controls. One private table of default
 * keys and controller buttons feeds two paths: bind_controls() turns it, with the given overrides,
 * into bindings on the engine's input, while keys_of() and pads_of() answer with the names for the
 * same choice. In both paths an override entry replaces an action's defaults as a whole and an
 * absent entry keeps them, so a change to that rule has to be made in both.
 */
#include "game/scenes/game_services.h"

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/input/keys.h"
#include "engine/runtime/engine.h"
#include "game/core/game_config.h"
#include "game/core/names.h"
#include "game/frontend/game_links.h"
#include "services/cloud/cloud_sdk.h"
#include "services/games/games_service.h"

namespace game_services {

using engine::Key;
using engine::PadButton;

void provide(engine::Engine& engine, const Services& services) {
  engine.provide<services::games::GamesService>(services.games);
  engine.provide<services::cloud::CloudSdk>(services.cloud);
  engine.provide<GameConfig>(services.config);
  engine.provide<GameLinks>(services.links);
}

namespace {

struct Default {
  std::string_view action;
  std::vector<Key> keys;
  std::vector<PadButton> pad;
};

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. Skip shares West with swap, and restart shares North with slow; rebindable() flags skip
// and restart as the revive menu's, the case in which sharing is allowed.
const std::vector<Default>& defaults() {
  static const std::vector<Default> kDefaults = {

      {names::action::kFire, {Key::Space, Key::J}, {PadButton::South}},
      {names::action::kSwap, {Key::K}, {PadButton::West}},
      {names::action::kPause, {Key::Escape, Key::P}, {PadButton::Start}},
      {names::action::kSlow, {Key::Num1, Key::L}, {PadButton::North}},
      {names::action::kDouble, {Key::Num2, Key::U}, {PadButton::East}},
      {names::action::kSkip, {Key::S}, {PadButton::West}},
      {names::action::kRestart, {Key::R}, {PadButton::North}},
  };
  return kDefaults;
}

}  // namespace

const std::vector<Rebindable>& rebindable() {
  static const std::vector<Rebindable> kActions = {
      {names::action::kFire, "FIRE"},
      {names::action::kSwap, "SWAP"},
      {names::action::kPause, "PAUSE"},
      {names::action::kSlow, "SLOW"},
      {names::action::kDouble, "DOUBLE"},
      {names::action::kSkip, "SKIP", true},
      {names::action::kRestart, "RESTART", true},
  };
  return kActions;
}

std::vector<std::string> keys_of(std::string_view action, const KeyOverrides& overrides) {
  // An entry with an empty list still counts as an override and yields no keys. The names come
  // back as given, so one that bind_controls() would drop as unknown is still in the result.
  if (auto it = overrides.find(std::string(action)); it != overrides.end()) return it->second;
  std::vector<std::string> names;
  for (const Default& d : defaults())
    if (d.action == action)
      for (Key k : d.keys) names.emplace_back(engine::key_name(k));
  return names;
}

std::vector<std::string> pads_of(std::string_view action, const PadOverrides& pads) {
  if (auto it = pads.find(std::string(action)); it != pads.end()) return it->second;
  std::vector<std::string> names;
  for (const Default& d : defaults())
    if (d.action == action)
      for (PadButton b : d.pad) names.emplace_back(engine::pad_button_name(b));
  return names;
}

void bind_controls(engine::Input& input, const KeyOverrides& overrides, const PadOverrides& pads,
                   float dead_zone) {
  for (const auto& d : defaults()) {
    std::vector<Key> keys = d.keys;
    if (auto it = overrides.find(std::string(d.action)); it != overrides.end()) {
      // The defaults go before the names are read, so an override whose names are all unknown
      // leaves the action without keys instead of falling back to the built-in ones.
      keys.clear();
      for (const auto& name : it->second) {
        if (auto k = engine::key_from_name(name))
          keys.push_back(*k);
        else
          engine::log_error(("Config: unknown key \"" + name + "\" for ").append(d.action));
      }
    }
    std::vector<PadButton> buttons = d.pad;
    if (auto it = pads.find(std::string(d.action)); it != pads.end()) {
      buttons.clear();
      for (const auto& name : it->second) {
        if (auto b = engine::pad_button_from_name(name))
          buttons.push_back(*b);
        else
          engine::log_error(
              ("Config: unknown controller button \"" + name + "\" for ").append(d.action));
      }
    }
    input.bind(std::string(d.action), keys, buttons);
  }
  // A dead zone that fails the check is replaced before the axis below receives it. The axis
  // itself takes no overrides: its keys and d-pad buttons are fixed here.
  if (!dead_zone_ok(dead_zone)) dead_zone = kDefaultDeadZone;
  // Turning: the keys, the d-pad and the left stick.
  input.bind_axis(std::string(names::axis::kHorizontal), {.negative = {Key::A, Key::Left},
                                                          .positive = {Key::D, Key::Right},
                                                          .pad_negative = {PadButton::DpadLeft},
                                                          .pad_positive = {PadButton::DpadRight},
                                                          .stick = engine::PadAxis::LeftX,
                                                          .dead_zone = dead_zone});
}

}  // namespace game_services
