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
};
