#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/games/games_config.h"
#include "services/games/games_service.h"

// What the games-service backends share: reports folded per achievement and
// leaderboard while they wait for their store, and the screens' view of
// what the store held with those on top.
namespace services::games::folding {

struct Progress {
  std::int64_t steps = 0;
  bool unlocked = false;
  std::optional<std::int64_t> unlocked_at_ms;
};

// A change to one achievement's steps: steps = min(cap, max(steps + add,
// at_least)), never lower than before, unlocking at the cap. Two in a row
// fold into one of the same form.
struct StepChange {
  std::int64_t add = 0;
  std::int64_t at_least = 0;
  std::int64_t cap = 1;
  std::int64_t time_ms = 0;  // when the earliest folded report came
  void then(const StepChange& later);
  void apply(Progress& progress) const;
};

struct ScoreChange {
  std::int64_t score = 0;
  std::int64_t time_ms = 0;
  // The run's replay, when the score came with one (kept with the best).
  std::shared_ptr<const ScoreAttachment> attachment;
};

struct Changes {
  std::map<std::string, StepChange, std::less<>> steps;    // by achievement id
  std::map<std::string, ScoreChange, std::less<>> scores;  // by leaderboard id
  bool empty() const { return steps.empty() && scores.empty(); }
  std::size_t size() const { return steps.size() + scores.size(); }
  void then(const Changes& later);
};

struct ScoreRow {
  std::string leaderboard;
  std::string player;
  std::int64_t score = 0;
  std::int64_t time_ms = 0;
};

// The configuration's achievements with the stored progress and then each
// of `pending` (oldest first) on top.
std::vector<AchievementView> achievement_views(
    const GamesConfig& config, const std::map<std::string, Progress, std::less<>>& stored,
    const std::vector<const Changes*>& pending);

// One leaderboard's rows: the stored ones with this player's pending best on
// top, best first, ranked as LeaderboardRow says.
std::vector<LeaderboardRow> leaderboard_rows(std::string_view id,
                                             const std::vector<ScoreRow>& stored,
                                             const std::vector<const Changes*>& pending,
                                             const std::string& player);

// Rows already in leaderboard order, ranked, each with `status`.
std::vector<LeaderboardRow> ranked(std::vector<ScoreRow> sorted,
                                   ScoreStatus status = ScoreStatus::Unverified);

std::int64_t now_ms();
std::chrono::system_clock::time_point from_ms(std::int64_t ms);

}  // namespace services::games::folding
