#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/main_thread.h"
#include "services/games/games_service.h"

namespace services::games {

// A games service that only records. Every call is kept in order with its
// kind, id and value; completions are posted to the queue with the outcome
// the test chose (success by default), like the real backends do.
class RecordingGamesService final : public GamesService {
 public:
  enum class CallKind {
    Activate,
    Authenticate,
    ReportProgress,
    Increment,
    SetStepsAtLeast,
    ReportScore,
    ShowAchievementsUi,
    ShowLeaderboardUi,
  };

  struct Call {
    CallKind kind;
    std::string id;    // achievement or leaderboard id; "" where none
    double value = 0;  // percent, steps or score; 0 where none
    bool operator==(const Call&) const = default;
  };

  explicit RecordingGamesService(engine::MainThreadQueue& main_thread)
      : main_thread_(main_thread) {}

  // --- what the test controls
  void set_succeed(bool succeed) { succeed_ = succeed; }
  void set_user_name(std::string name) { user_name_ = std::move(name); }
  void set_achievements(std::vector<AchievementView> views) { achievements_ = std::move(views); }
  void set_leaderboard(std::vector<LeaderboardRow> rows) { leaderboard_ = std::move(rows); }

  // --- what the test reads
  const std::vector<Call>& calls() const { return calls_; }
  std::vector<Call> calls_of(CallKind kind) const {
    std::vector<Call> found;
    for (const auto& call : calls_)
      if (call.kind == kind) found.push_back(call);
    return found;
  }
  // Calls that name `id`, of any kind.
  std::vector<Call> calls_for(std::string_view id) const {
    std::vector<Call> found;
    for (const auto& call : calls_)
      if (call.id == id) found.push_back(call);
    return found;
  }
  void clear() { calls_.clear(); }
  // Tells the unlock listener of `unlocked`, as a backend does after a report.
  void announce_unlock(const AchievementView& unlocked) { notify_unlocked(unlocked); }
  bool is_active() const { return active_; }

  // --- GamesService
  void activate(const ClientConfig&) override {
    active_ = true;
    record(CallKind::Activate, "", 0);
  }
  void authenticate(Completion done) override {
    record(CallKind::Authenticate, "", 0);
    finish(std::move(done));
  }
  void report_progress(std::string_view id, double percent, Completion done = {}) override {
    record(CallKind::ReportProgress, id, percent);
    finish(std::move(done));
  }
  void increment(std::string_view id, std::int32_t steps, Completion done = {}) override {
    record(CallKind::Increment, id, steps);
    finish(std::move(done));
  }
  void set_steps_at_least(std::string_view id, std::int32_t steps, Completion done = {}) override {
    record(CallKind::SetStepsAtLeast, id, steps);
    finish(std::move(done));
  }
  void report_score(std::int64_t score, std::string_view leaderboard_id,
                    Completion done = {}) override {
    record(CallKind::ReportScore, leaderboard_id, static_cast<double>(score));
    finish(std::move(done));
  }
  void show_achievements_ui() override {
    record(CallKind::ShowAchievementsUi, "", 0);
    screen_request_ = Screen::Achievements;
  }
  void show_leaderboard_ui() override {
    record(CallKind::ShowLeaderboardUi, "", 0);
    screen_request_ = Screen::Leaderboard;
  }
  std::optional<Screen> take_screen_request() override {
    auto request = screen_request_;
    screen_request_.reset();
    return request;
  }
  std::string local_user_name() const override { return user_name_; }
  std::vector<AchievementView> achievements() const override { return achievements_; }
  std::vector<LeaderboardRow> leaderboard(std::string_view) const override { return leaderboard_; }

 private:
  void record(CallKind kind, std::string_view id, double value) {
    calls_.push_back({kind, std::string(id), value});
  }
  void finish(Completion done) {
    if (done) main_thread_.post([done = std::move(done), ok = succeed_] { done(ok); });
  }

  engine::MainThreadQueue& main_thread_;
  std::vector<Call> calls_;
  std::vector<AchievementView> achievements_;
  std::vector<LeaderboardRow> leaderboard_;
  std::optional<Screen> screen_request_;
  std::string user_name_ = "Tester";
  bool succeed_ = true;
  bool active_ = false;
};

}  // namespace services::games
