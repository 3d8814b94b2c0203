/*
 * Turns achievement and score reports into changes that can wait in a queue, folds them together,
 * and lays them over stored rows to produce what the screens show. The report functions check a
 * call against the configuration and yield a StepChange; then() merges a newer change into an
 * older one, and apply() plays the result on stored progress. Pending changes must therefore be
 * handed over oldest first. Nothing here keeps state between calls or takes a lock, so callers
 * guard what they share.
 */
#include "services/games/report_folding.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "engine/core/log.h"

namespace services::games::folding {

// Both changes must be for the same achievement. time_ms is left alone, so the fold keeps the
// earlier report's time. Example: add 3, at_least 5 followed by add 2 folds to add 5, at_least 7.
// From 1 step, the fold gives max(6, 7) = 7, the same as 5 and then 5 + 2.
void StepChange::then(const StepChange& later) {
  // max(s + a1, b1) + a2 = max(s + a1 + a2, b1 + a2), then max with b2; the
  // cap (applied once at the end) commutes with both because a >= 0.
  add += later.add;
  at_least = std::max(at_least + later.add, later.at_least);
  cap = later.cap;
}

void StepChange::apply(Progress& progress) const {
  const std::int64_t target = std::min(cap, std::max(progress.steps + add, at_least));
  // The cap limits only what the change asks for: stored steps already above it, say 12 with a cap
  // of 10, stay at 12.
  progress.steps = std::max(progress.steps, target);
  // Progress that is already unlocked keeps its unlock time, whatever is applied on top.
  if (!progress.unlocked && progress.steps >= cap) {
    progress.unlocked = true;
    progress.unlocked_at_ms = time_ms;
  }
}

void Changes::then(const Changes& later) {
  for (const auto& [id, change] : later.steps) {
    const auto found = steps.find(id);
    if (found == steps.end())
      steps.emplace(id, change);
    else
      found->second.then(change);
  }
  // The whole ScoreChange is taken or left, so score, time and replay stay those of one run.
  for (const auto& [id, change] : later.scores) {
    const auto found = scores.find(id);
    if (found == scores.end())
      scores.emplace(id, change);
    else if (change.score > found->second.score)
      found->second = change;  // a tie keeps the time it was first reached
  }
}

Progress progress_of(std::string_view id,
                     const std::map<std::string, Progress, std::less<>>& stored,
                     const std::vector<const Changes*>& pending) {
  Progress progress;
  if (const auto found = stored.find(id); found != stored.end()) progress = found->second;
  // Order matters here. From 0 steps, at_least 5 and then add 2 gives 7; the other way round gives
  // 5.
  for (const Changes* changes : pending)
    if (const auto found = changes->steps.find(id); found != changes->steps.end())
      found->second.apply(progress);
  return progress;
}

AchievementView unlocked_view(const AchievementConfig& achievement, std::int64_t time_ms) {
  AchievementView view{achievement.id,
                       achievement.constant,
                       achievement.title,
                       achievement.description,
                       achievement.kind,
                       0,
                       achievement.steps_to_unlock,
                       true,
                       from_ms(time_ms)};
  if (achievement.kind == AchievementKind::Incremental) view.steps = achievement.steps_to_unlock;
  return view;
}

std::vector<AchievementView> achievement_views(
    const GamesConfig& config, const std::map<std::string, Progress, std::less<>>& stored,
    const std::vector<const Changes*>& pending) {
  std::vector<AchievementView> views;
  views.reserve(config.achievements.size());
  for (const auto& a : config.achievements) {
    AchievementView view{a.id, a.constant,        a.title, a.description, a.kind,
                         0,    a.steps_to_unlock, false,   std::nullopt};
    const Progress progress = progress_of(a.id, stored, pending);
    // A standard achievement unlocks through a single internal step against the default cap of 1;
    // the view shows 0 instead of that step.
    view.steps =
        a.kind == AchievementKind::Incremental ? static_cast<std::int32_t>(progress.steps) : 0;
    view.unlocked = progress.unlocked;
    if (progress.unlocked_at_ms) view.unlocked_at = from_ms(*progress.unlocked_at_ms);
    views.push_back(std::move(view));
  }
  return views;
}

std::vector<LeaderboardRow> leaderboard_rows(std::string_view id,
                                             const std::vector<ScoreRow>& stored,
                                             const std::vector<const Changes*>& pending,
                                             const std::string& player) {
  std::vector<ScoreRow> scores;
  for (const auto& row : stored)
    if (row.leaderboard == id) scores.push_back(row);
  for (const Changes* changes : pending) {
    const auto found = changes->scores.find(id);
    if (found == changes->scores.end()) continue;
    const ScoreChange& mine = found->second;
    // The player keeps a single row: a pending score replaces the stored one only when it is
    // higher, so a tie keeps the stored time. Each further pending set is compared with the row
    // the previous one left.
    auto own = std::find_if(scores.begin(), scores.end(),
                            [&](const ScoreRow& row) { return row.player == player; });
    if (own == scores.end())
      scores.push_back(ScoreRow{std::string(id), player, mine.score, mine.time_ms});
    else if (mine.score > own->score)
      *own = ScoreRow{std::string(id), player, mine.score, mine.time_ms};
  }
  std::sort(scores.begin(), scores.end(), [](const ScoreRow& a, const ScoreRow& b) {
    // Equal scores go to whoever reached them first, then by name, so that the order does not vary
    // between calls.
    if (a.score != b.score) return a.score > b.score;
    if (a.time_ms != b.time_ms) return a.time_ms < b.time_ms;
    return a.player < b.player;
  });
  return ranked(std::move(scores));
}

std::vector<LeaderboardRow> ranked(std::vector<ScoreRow> sorted, ScoreStatus status) {
  std::vector<LeaderboardRow> rows;
  rows.reserve(sorted.size());
  for (auto& score : sorted) {
    LeaderboardRow row{static_cast<int>(rows.size()) + 1, std::move(score.player), score.score,
                       from_ms(score.time_ms), status};
    // Ties share the rank of the first among them and the next score skips ahead: 90, 90, 80 get
    // ranks 1, 1, 3. Only neighbours are compared, which is why the input must be sorted.
    if (!rows.empty() && rows.back().score == row.score) row.rank = rows.back().rank;
    rows.push_back(std::move(row));
  }
  return rows;
}

namespace {

// A null result means the report is refused and the reason already logged, so callers just return
// their report with ok still false.
const AchievementConfig* incremental(const GamesConfig& config, std::string_view id,
                                     std::string_view operation) {
  const auto* achievement = config.find_achievement(id);
  if (!achievement) {
    engine::log_error(std::string(operation) + ": unknown achievement id \"" + std::string(id) +
                      "\"");
    return nullptr;
  }
  if (achievement->kind != AchievementKind::Incremental) {
    engine::log_error(std::string(operation) + ": achievement " + achievement->constant +
                      " is not incremental");
    return nullptr;
  }
  return achievement;
}

}  // namespace

// The change leaves here with cap 1 and time_ms 0. For an incremental achievement the cap has to
// be set to its step count before apply(), or a single step would unlock it.
StepReport progress_report(const GamesConfig& config, std::string_view id, double percent) {
  StepReport report;
  report.achievement = config.find_achievement(id);
  if (!report.achievement) {
    engine::log_error("report_progress: unknown achievement id \"" + std::string(id) + "\"");
    return report;
  }
  report.ok = true;
  if (report.achievement->kind == AchievementKind::Incremental) {
    // NaN and negative progress move nothing.
    const double fraction = percent >= 0.0 ? std::min(percent, 100.0) / 100.0 : 0.0;
    StepChange change;
    // Rounds down, so a part of a step does not count: 50 percent of 7 steps gives 3.
    change.at_least =
        static_cast<std::int64_t>(std::floor(fraction * report.achievement->steps_to_unlock));
    if (change.at_least > 0) report.change = change;
  } else if (percent >= 100.0) {
    StepChange change;
    change.at_least = 1;
    report.change = change;
  }
  return report;
}

StepReport increment_report(const GamesConfig& config, std::string_view id, std::int32_t steps) {
  StepReport report;
  report.achievement = incremental(config, id, "increment");
  if (!report.achievement) return report;
  if (steps < 0) {
    engine::log_error("increment: negative step count for " + report.achievement->constant);
    return report;
  }
  report.ok = true;
  // Zero steps is a valid report that moves nothing: ok, but with no change to queue.
  if (steps > 0) {
    StepChange change;
    change.add = steps;
    report.change = change;
  }
  return report;
}

StepReport steps_at_least_report(const GamesConfig& config, std::string_view id,
                                 std::int32_t steps) {
  StepReport report;
  report.achievement = incremental(config, id, "set_steps_at_least");
  if (!report.achievement) return report;
  report.ok = true;
  StepChange change;
  // Unlike in increment_report, a negative count is accepted; it becomes 0 and moves nothing.
  change.at_least = std::max<std::int64_t>(steps, 0);
  if (change.at_least > 0) report.change = change;
  return report;
}

std::int64_t now_ms() {
  using namespace std::chrono;
  // Wall-clock time, because these values are stored and compared across runs, which a steady
  // clock's would not allow.
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::chrono::system_clock::time_point from_ms(std::int64_t ms) {
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

}  // namespace services::games::folding

namespace services::games {

const char* score_status_name(ScoreStatus status) {
  switch (status) {
    case ScoreStatus::Pending:
      return "pending";
    case ScoreStatus::Verified:
      return "verified";
    case ScoreStatus::Rejected:
      return "rejected";
    case ScoreStatus::Unverified:
      break;
  }
  return "unverified";
}

}  // namespace services::games
