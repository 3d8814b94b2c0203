#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/main_thread.h"
#include "engine/sqlite/database.h"
#include "services/games/games_config.h"
#include "services/games/games_service.h"

namespace services::games {

// The games service kept on this machine: achievements and the leaderboard
// live in a SQLite file in the data folder, the player is the local user.
// Calls run on the main thread and are quick local writes; completions are
// posted to the queue. When the file cannot be opened the service says so
// once in the log and keeps everything in memory for this session.
class LocalGamesService final : public GamesService {
 public:
  LocalGamesService(const std::filesystem::path& store_file, GamesConfig config,
                    engine::MainThreadQueue& main_thread);

  void activate(const ClientConfig& config) override;
  void authenticate(Completion done) override;
  void report_progress(std::string_view id, double percent, Completion done = {}) override;
  void increment(std::string_view id, std::int32_t steps, Completion done = {}) override;
  void set_steps_at_least(std::string_view id, std::int32_t steps, Completion done = {}) override;
  void report_score(std::int64_t score, std::string_view leaderboard_id,
                    Completion done = {}) override;
  void show_achievements_ui() override;
  void show_leaderboard_ui() override;
  std::optional<Screen> take_screen_request() override;
  std::string local_user_name() const override;
  std::vector<AchievementView> achievements() const override;
  std::vector<LeaderboardRow> leaderboard(std::string_view id) const override;

  bool is_active() const { return active_; }
  bool is_signed_in() const { return signed_in_; }
  // False when the store fell back to memory.
  bool is_persistent() const { return persistent_; }
  const GamesConfig& config() const { return config_; }

 private:
  struct Progress {
    std::int64_t steps = 0;
    bool unlocked = false;
    std::optional<std::int64_t> unlocked_at_ms;
  };

  const AchievementConfig* incremental(std::string_view id, std::string_view operation);
  std::optional<Progress> load(const std::string& id) const;
  bool store(const std::string& id, const Progress& progress);
  // Moves an incremental achievement to `steps` (capped), unlocking it there.
  bool advance_to(const AchievementConfig& achievement, std::int64_t steps);
  void finish(Completion done, bool ok);

  GamesConfig config_;
  engine::MainThreadQueue& main_thread_;
  mutable engine::sqlite::Database db_;
  std::string user_name_;
  std::optional<Screen> screen_request_;
  bool active_ = false;
  bool signed_in_ = false;
  bool persistent_ = true;
};

}  // namespace services::games
