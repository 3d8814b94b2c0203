#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/main_thread.h"
#include "services/cloud/outbox.h"
#include "services/games/games_config.h"
#include "services/games/games_service.h"
#include "services/games/local_games_service.h"
#include "services/games/report_folding.h"

namespace services::games {

// The games service on a PostgreSQL server, for players who share one. The
// player is the role the address logs in as: the server keys every row by
// current_user and its row-level security lets a role change only its own
// rows (init_games_roles), so no player can report for another. Achievements
// are rows of korvan_achievements per player. Every score report is a row of
// korvan_score_submissions (with its replay: pending its check); the
// leaderboard, korvan_scores, holds each player's best verified score, which
// only the operator's check writes (verify_pending_scores), and is all that
// leaderboard() shows.
//
// Nothing about play waits for the server. A report changes what the
// service shows at once and is folded into the changes waiting for the
// worker thread (one per achievement and leaderboard, so the queue never
// outgrows the configuration); completions are posted to the main thread
// once a report is accepted. The worker owns the connection: it writes the
// waiting changes in one transaction as relative statements, reads this
// player's achievements and the top rows into a memory copy every
// `refresh_every` (the screens read only that copy), and while the server
// is unreachable it reconnects with a growing pause, keeping every change.
// Each statement is bounded in time, so a hung server is given up and
// connected to again.
//
// Every change waits in the outbox (services/cloud/outbox.h) until the
// server acknowledges it: one entry per achievement and per leaderboard,
// reports folded into it until the worker sends it; from then on it is
// sealed, and later reports start a new entry. Each entry's idempotency key
// goes with it (korvan_report_keys, and the submission's report_key), so an
// entry sent again after a lost acknowledgement changes nothing. The entries
// a launch could not deliver are sent by a later one, first, once the
// server answers. At destruction the waiting changes get `flush_deadline`
// to reach the server; what is left is named in one line, as waiting in
// the outbox (or as lost, for an outbox kept only in memory). A report that unlocks an achievement
// is told of (see set_unlock_listener) from the copy with the waiting changes on top; one made
// before the copy was first read waits for that read to tell.
class PostgresGamesService final : public GamesService {
 public:
  struct Options {
    std::chrono::milliseconds refresh_every{5000};
    std::chrono::milliseconds first_retry{50};
    std::chrono::milliseconds longest_retry{5000};
    std::chrono::milliseconds statement_limit{5000};
    std::chrono::milliseconds flush_deadline{2000};
    int top_rows = 100;
  };

  PostgresGamesService(std::string url, GamesConfig config, engine::MainThreadQueue& main_thread);
  PostgresGamesService(std::string url, GamesConfig config, engine::MainThreadQueue& main_thread,
                       Options options);
  // With the outbox file the changes wait in (shared with the cloud
  // database); nullptr keeps them in memory only.
  PostgresGamesService(std::string url, GamesConfig config, engine::MainThreadQueue& main_thread,
                       Options options, std::shared_ptr<cloud::Outbox> outbox);
  ~PostgresGamesService() override;
  PostgresGamesService(const PostgresGamesService&) = delete;
  PostgresGamesService& operator=(const PostgresGamesService&) = delete;

  void activate(const ClientConfig& config) override;
  void authenticate(Completion done) override;
  void report_progress(std::string_view id, double percent, Completion done = {}) override;
  void increment(std::string_view id, std::int32_t steps, Completion done = {}) override;
  void set_steps_at_least(std::string_view id, std::int32_t steps, Completion done = {}) override;
  void report_score(std::int64_t score, std::string_view leaderboard_id,
                    Completion done = {}) override;
  void report_score_with_replay(std::int64_t score, std::string_view leaderboard_id,
                                const ScoreAttachment& attachment, Completion done = {}) override;
  void show_achievements_ui() override;
  void show_leaderboard_ui() override;
  std::optional<Screen> take_screen_request() override;
  std::string local_user_name() const override;
  std::vector<AchievementView> achievements() const override;
  std::vector<LeaderboardRow> leaderboard(std::string_view id) const override;

  // Waits up to `deadline` until every report so far is on the server and
  // the copy has been read after it. Returns at once (false) while the
  // server cannot be reached: a dead server holds nothing up.
  bool flush(std::chrono::milliseconds deadline) override;

  // False while the server cannot be reached (it is being retried).
  bool is_connected() const;
  // How many achievement and score changes wait for the server.
  std::size_t waiting() const;
  // The server this service's outbox entries are for.
  const std::string& outbox_target() const { return shown_url_; }

 private:
  struct Copy {
    std::map<std::string, folding::Progress, std::less<>> progress;
    std::vector<folding::ScoreRow> scores;
  };

  // A sealed entry: sent as it is, under its key, until acknowledged.
  struct Sealed {
    std::string key;
    folding::Changes change;
  };

  void queue(const folding::Changes& change);
  // Under the mutex: what waits for the server, oldest first.
  std::vector<const folding::Changes*> pending_locked() const;
  // Under the mutex: the open entry's key for `item`, made when new.
  void mark_open_locked(const std::string& item);
  // Puts the open entries that changed into the outbox.
  void sync_outbox_locked();
  // Under the mutex: the open entries become sealed ones.
  void seal_locked();
  void queue_steps(const AchievementConfig& achievement, folding::StepChange change);
  // Unlock notices, under the mutex.
  folding::Progress progress_locked(std::string_view id) const;
  void settle_held_locked();
  void notice_locked(const AchievementConfig& achievement, std::int64_t time_ms);
  // Queues what a checked report asks (if anything) and completes it.
  void take(const folding::StepReport& report, Completion done);
  void finish(Completion done, bool ok);
  void run();

  const std::string url_;
  const std::string shown_url_;
  const GamesConfig config_;
  engine::MainThreadQueue& main_thread_;
  const Options options_;
  std::optional<Screen> screen_request_;
  bool signed_in_ = false;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable settled_;
  folding::Changes queued_;                       // the open entries
  std::map<std::string, std::string> open_keys_;  // "a:" or "s:" + id -> key
  std::set<std::string> dirty_;                   // open entries not yet in the outbox
  std::vector<Sealed> sealed_;                    // oldest first
  std::shared_ptr<cloud::Outbox> outbox_;
  Copy copy_;
  std::string player_;
  bool connected_ = false;
  bool failing_ = false;
  bool stopping_ = false;
  std::uint64_t writes_done_ = 0;       // write turns finished (settled)
  std::uint64_t reads_done_ = 0;        // copies read
  std::uint64_t read_after_write_ = 0;  // writes_done_ when the last copy was read
  bool refresh_asked_ = false;
  std::atomic<std::chrono::steady_clock::rep> stop_at_{INT64_MAX};
  // Until the copy is first read, what a report unlocks cannot be told (the
  // server may hold it unlocked already): those achievements wait here, in
  // the order they were first reported, and nothing is written before that
  // read, so it shows what the server held without them.
  bool copy_read_ = false;
  std::vector<const AchievementConfig*> held_;
  std::set<std::string, std::less<>> noticed_;  // each told of once at most
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);

  std::thread worker_;
};

// The games tables' privileges for shared play, added to the roles
// init_postgres_server made: the game's role (a group: every player logs in
// as a role of their own in it) may read the leaderboard and its own
// achievements, add or raise only achievement rows keyed by its own login
// (player = current_user), add submissions of its own with a status no more
// than 'pending' and read them back; it may add analytics rows. It cannot
// write the leaderboard. The operator's role may do anything. Run again
// after the schema grew (korvan-cloud init-server). Returns the error, if
// any.
std::optional<std::string> init_games_roles(const std::string& url, const std::string& game_role,
                                            const std::string& operator_role);

// A player's login role in the game's group: created (or, for a player
// already in the group, its password changed) and made a member of
// `game_role`. Any other existing role is refused. An empty password leaves the
// role to log in only as the server's authentication allows without one.
std::optional<std::string> add_player_role(const std::string& url, const std::string& player,
                                           const std::string& password,
                                           const std::string& game_role);

// The top `limit` verified rows of every leaderboard on the server. nullopt with
// `error` when the server cannot be reached or read (`unreachable` tells
// which).
std::optional<std::vector<LeaderboardTop>> read_server_top(const std::string& url, int limit,
                                                           std::string& error, bool& unreachable);

}  // namespace services::games
