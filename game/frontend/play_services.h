#pragma once

#include "engine/core/behaviour.h"

// Three one-shot reports for the scene's controls.
class PlayServices : public engine::Behaviour {
 public:
  void UnlockAchievement();
  void IncrementAcievement();
  void SaveLeaderboard();
};
