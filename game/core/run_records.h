#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.h"
#include "game/core/highscore_data.h"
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

// Whether a typed name may be saved: anything but the empty text and text of
// blanks only (spaces, tabs, line breaks, the no-break and ideographic spaces
// and the other Unicode spaces, zero-width ones and lone variation selectors
// included). A blank row in the table names nobody.
bool is_valid_name(std::string_view name);

// Where a saved score stands among the entries stored before it: its rank
// (1 + the number of entries scoring strictly more, so an equal score shares
// the rank) and whether it beats every one of them (an equal score does not;
// the first score of all does).
struct SaveRank {
  int rank = 1;
  bool new_best = false;
};
SaveRank rank_among(const std::vector<HighscoreEntry>& before, float score);

// The confirmation's lines: "Saved: 3RD in the highscores" and, for a new
// best, "NEW BEST!" (else empty).
std::string saved_rank_text(const SaveRank& rank);
std::string new_best_text(const SaveRank& rank);

// What the run's save leaves for the menu to confirm: kept on an object of
// its own across the scene change, and removed once the menu has shown it.
class SavedRun : public engine::Behaviour {
 public:
  float score = 0.0f;
  std::string name;
  SaveRank rank;
  // Whether the rank is known yet: the highscore is saved behind the frame
  // (HighscoreSaves), and the confirmation waits for it.
  bool ranked = true;
  // Whether the entry went into the store (a stored table that could not
  // be read nor kept aside is left alone, without it).
  bool stored = true;
};
