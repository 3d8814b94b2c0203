#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/main_thread.h"
#include "engine/sqlite/background_writer.h"
#include "engine/sqlite/database.h"
#include "services/games/games_config.h"
#include "services/games/games_service.h"
#include "services/games/report_folding.h"

namespace services::games {

// The games service kept on this machine: achievements and the leaderboard
// live in a SQLite file in the data folder, the player is the local user.
// Calls run on the main thread and never touch the disk: a report changes
// what the service shows at once and is queued for a writer thread, which
// writes every change in one transaction as a relative statement
// (`steps = steps + ?`, a score kept only when better), so a second process
// on the same file loses nothing. Completions are posted to the queue once
// a report is accepted. A store that cannot be opened or written is retried
// in the background (one line when it fails, one when it recovers); nothing
// queued is dropped meanwhile, and repeated reports of one achievement or
// leaderboard are folded into one change, so the queue never outgrows the
// configuration.
class LocalGamesService final : public GamesService {
 public:
  struct Options {
    std::chrono::milliseconds first_retry{50};
    std::chrono::milliseconds longest_retry{5000};
    // How long closing the service waits for the writer.
    std::chrono::milliseconds close_wait{2000};
  };

  LocalGamesService(const std::filesystem::path& store_file, GamesConfig config,
                    engine::MainThreadQueue& main_thread);
  LocalGamesService(const std::filesystem::path& store_file, GamesConfig config,
                    engine::MainThreadQueue& main_thread, Options options);
  // Waits up to Options::close_wait for the writer, then logs what is lost.
  ~LocalGamesService() override;
  LocalGamesService(const LocalGamesService&) = delete;
  LocalGamesService& operator=(const LocalGamesService&) = delete;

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

  // Waits up to `deadline` until every report so far is on disk.
  bool flush(std::chrono::milliseconds deadline) override;

  bool is_active() const { return active_; }
  bool is_signed_in() const { return signed_in_; }
  // False while the store cannot be written (it is being retried).
  bool is_persistent() const;
  const GamesConfig& config() const { return config_; }

 private:
  using Progress = folding::Progress;
  using StepChange = folding::StepChange;
  using ScoreChange = folding::ScoreChange;
  using Changes = folding::Changes;
  using ScoreRow = folding::ScoreRow;
  // What the file held at the last read.
  struct Snapshot {
    std::map<std::string, Progress, std::less<>> progress;
    std::vector<ScoreRow> scores;
  };
  class Writer;

  // Queues what a checked report asks (if anything) and completes it.
  void take(const folding::StepReport& report, Completion done);
  void queue_steps(const AchievementConfig& achievement, StepChange change);
  void finish(Completion done, bool ok);
  // An achievement's progress as the service shows it (the writer's mutex held).
  Progress progress_locked(std::string_view id) const;

  GamesConfig config_;
  engine::MainThreadQueue& main_thread_;
  std::string user_name_;
  std::optional<Screen> screen_request_;
  bool active_ = false;
  bool signed_in_ = false;
  std::chrono::milliseconds close_wait_;
  std::unique_ptr<Writer> writer_;
  // Unlock notices posted to the queue run only while the service lives.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

// One leaderboard's top rows as a store holds them.
struct LeaderboardTop {
  std::string leaderboard;
  std::vector<LeaderboardRow> rows;
};

// The top `limit` rows of every leaderboard in a local games store (the file
// only read); a missing file holds none. nullopt with `error` when the file
// cannot be read.
std::optional<std::vector<LeaderboardTop>> read_local_top(const std::filesystem::path& store_file,
                                                          int limit, std::string& error);

// The local store's rows for korvan-cloud backup, read in one transaction,
// each {"t": "achievements" or "scores", "r": {column: value}}; none when
// the file is not there.
std::optional<std::vector<nlohmann::json>> read_local_games_rows(
    const std::filesystem::path& store_file, std::string& error);
// Replaces everything the local store holds with `rows` (as read above), in
// one transaction. The error, if any. Throws nlohmann's errors on rows of
// the wrong shape (the caller checks them first).
std::optional<std::string> write_local_games_rows(const std::filesystem::path& store_file,
                                                  const std::vector<nlohmann::json>& rows);

}  // namespace services::games
