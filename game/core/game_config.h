#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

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
};

// The window's fullscreen switch, provided by the app (a headless run's
// only remembers the state); without one the options panel's switch does
// nothing.
struct FullscreenSwitch {
  std::function<bool()> fullscreen;
  std::function<void()> toggle;
};
