#pragma once

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The stick's dead zone: the built-in one and the range the options offer.
inline constexpr float kDefaultDeadZone = 0.35f;
inline constexpr float kMinDeadZone = 0.05f;
inline constexpr float kMaxDeadZone = 0.9f;
// A dead zone the options could have set: finite and within the range.
inline bool dead_zone_ok(double d) {
  return std::isfinite(d) && d >= kMinDeadZone - 1e-6 && d <= kMaxDeadZone + 1e-6;
}

// What the app was configured with that the game scene needs to know. The app
// provides one instance as a service; a test provides its own.
struct GameConfig {
  // Address of the cloud database the score records go to.
  std::string database_url;
  // --dev --invulnerable: enemy bullets no longer stop the run, so a level can
  // be watched to its end.
  bool invulnerable = false;
  // Losing the focus during a run opens the pause menu.
  bool pause_on_focus_loss = true;
  // Holding Fire repeats the shot at the turret's cadence.
  bool hold_to_fire = false;
  // Empty while what is saved is kept; else how long it lasts, as the save
  // confirmation says it: "until quit" on a temporary copy of a data folder
  // another copy of the game holds, "until the tab closes" in a browser that
  // refuses the page its storage.
  std::string temporary_until;
  // The keys of the actions in force, by action ("fire": {"Space", "J"}):
  // korvan.json's, then the options' own choices over them. An action not
  // named keeps its built-in keys. Replays record it.
  std::map<std::string, std::vector<std::string>> keys;
  // korvan.json's alone: what RESET in the options gives back.
  std::map<std::string, std::vector<std::string>> configured_keys;
  // The controller buttons the options gave actions, by action ("fire":
  // {"B"}); an action not named keeps its built-in button. Replays record it.
  std::map<std::string, std::vector<std::string>> pads;
  // How far the stick moves (0..1) before the turret turns. Replays record it.
  float dead_zone = kDefaultDeadZone;
};

// The window's fullscreen switch, provided by the app (a headless run's
// only remembers the state); without one the options panel's switch does
// nothing.
struct FullscreenSwitch {
  std::function<bool()> fullscreen;
  std::function<void()> toggle;
};
