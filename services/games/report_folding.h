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

// One achievement's progress: what the store held, then each of `pending`
// (oldest first) on top.
Progress progress_of(std::string_view id,
                     const std::map<std::string, Progress, std::less<>>& stored,
                     const std::vector<const Changes*>& pending);

// An achievement as a report has just unlocked it, for the unlock notices.
AchievementView unlocked_view(const AchievementConfig& achievement, std::int64_t time_ms);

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

// An achievement report as every backend checks it against the
// configuration: `ok` false when it is refused (an unknown id, an operation
// the achievement's kind does not take, a negative step count), with one
// line logged; `change` empty when it moves nothing.
struct StepReport {
  const AchievementConfig* achievement = nullptr;
  std::optional<StepChange> change;
  bool ok = false;
};
// report_progress: 100 (or more) unlocks a standard achievement; on an
// incremental one the percentage becomes steps (NaN and negative move nothing).
StepReport progress_report(const GamesConfig& config, std::string_view id, double percent);
// increment: adds steps to an incremental achievement.
StepReport increment_report(const GamesConfig& config, std::string_view id, std::int32_t steps);
// set_steps_at_least: steps = max(steps, current) on an incremental one.
StepReport steps_at_least_report(const GamesConfig& config, std::string_view id,
                                 std::int32_t steps);

std::int64_t now_ms();
std::chrono::system_clock::time_point from_ms(std::int64_t ms);

}  // namespace services::games::folding
