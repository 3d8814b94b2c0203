#pragma once

#include <map>
#include <string>
#include <vector>

#include "game/core/game_config.h"

namespace engine {
class Engine;
class Input;
}  // namespace engine
namespace services::cloud {
class CloudSdk;
}
namespace services::games {
class GamesService;
}
struct GameConfig;
struct GameLinks;

// The one place the game's backends and controls are wired to an engine: the
// app with its real backends, the scene tests and the benchmarks all go
// through here.
namespace game_services {

// What the behaviours reach through `Engine::service<T>()`.
struct Services {
  services::games::GamesService* games = nullptr;
  services::cloud::CloudSdk* cloud = nullptr;
  GameConfig* config = nullptr;
  GameLinks* links = nullptr;  // null: the built-in addresses
};

void provide(engine::Engine& engine, const Services& services);

// Key names that replace an action's default keys, by action (korvan.json's
// "keys"). An unknown key name is logged and left out.
using KeyOverrides = std::map<std::string, std::vector<std::string>>;

// Controller-button names ("A", "Start": engine::pad_button_name) that
// replace an action's built-in button, by action (the options' choices).
using PadOverrides = std::map<std::string, std::vector<std::string>>;

// Binds the game's actions ("fire", "swap", "pause", "slow", "double") to
// their keys and controller buttons (docs/CONTROLS.md), and turning to the
// keys, the d-pad and the stick past `dead_zone`.
void bind_controls(engine::Input& input, const KeyOverrides& overrides = {},
                   const PadOverrides& pads = {}, float dead_zone = kDefaultDeadZone);

// The actions a player may give keys and buttons of their own, in the
// options' order. Actions of one screen may not share a key or button;
// the run's and the revive menu's may, as the two never show together.
struct Rebindable {
  std::string_view action;
  std::string_view title;    // "FIRE"
  bool revive_menu = false;  // the revive menu's, not the run's
};
const std::vector<Rebindable>& rebindable();
// The keys an action has under `overrides` (its built-in ones when not named).
std::vector<std::string> keys_of(std::string_view action, const KeyOverrides& overrides);
// The controller buttons an action has under `pads` (its built-in one when not named).
std::vector<std::string> pads_of(std::string_view action, const PadOverrides& pads);

}  // namespace game_services
