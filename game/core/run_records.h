#pragma once

#include <cstdint>

#include "game/frontend/gpgs_ids.h"

// The numbers a run's score turns into.

// The leaderboard value: the score in hundredths of a second, to the nearest
// integer (12.34 -> 1234, 12.3 -> 1230, 15 -> 1500). A score that is not a
// finite number gives 0; one beyond the integer range its nearest end.
std::int64_t leaderboard_value(float score);

// Survival-time windows: both bounds excluded, the upper ones being the
// floats nearest to 20.2, 100.2, 200.2 and 500.2.
struct SurvivalWindow {
  float lower;
  float upper;
  const char* achievement;
};
inline constexpr SurvivalWindow kSurvivalWindows[] = {
    {20.0f, 20.2f, GPGSIds::achievement_survivor},
    {100.0f, 100.2f, GPGSIds::achievement_century},
    {200.0f, 200.2f, GPGSIds::achievement_insane_gamer},
    {500.0f, 500.2f, GPGSIds::achievement_god_level_candidate},
};
