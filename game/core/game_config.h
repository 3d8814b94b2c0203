#pragma once

#include <string>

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
  // The data folder is a temporary copy of one another copy of the game
  // holds: what is saved lasts only until quit.
  bool temporary_data = false;
};
