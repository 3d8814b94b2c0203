#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace services::games {

// Options of the games-service client. The game always passes a
// default-constructed one; the local store has no use for them, but a server
// backend reads them.
struct ClientConfig {
  bool enable_saved_games = false;
  bool request_email = false;
  bool request_server_auth_code = false;
};

enum class AchievementKind { Standard, Incremental };

// One achievement as the service's own screens and the command line show it.
struct AchievementView {
  std::string id;        // the service identifier (a `GPGSIds` value)
  std::string constant;  // the `GPGSIds` constant's name, e.g. "achievement_noob"
  std::string title;
  std::string description;
  AchievementKind kind = AchievementKind::Standard;
  std::int32_t steps = 0;            // current steps; 0 for a standard one
  std::int32_t steps_to_unlock = 1;  // 1 for a standard one
  bool unlocked = false;
  std::optional<std::chrono::system_clock::time_point> unlocked_at;
};

// Where a score stands with its replay's check. A shared leaderboard shows
// only verified scores; a local one shows every score as unverified.
enum class ScoreStatus { Unverified, Pending, Verified, Rejected };
// "unverified", "pending", "verified", "rejected" (as the server stores them).
const char* score_status_name(ScoreStatus status);

// One line of a leaderboard: each player's best score, best first. Equal
// scores share a rank (1, 2, 2, 4), the earlier one listed first.
struct LeaderboardRow {
  int rank = 0;
  std::string player;
  std::int64_t score = 0;
  std::chrono::system_clock::time_point time;
  ScoreStatus status = ScoreStatus::Unverified;
};

// The service's own screens. The service never draws: show_*_ui() only
// raises a request, and the game layer polls take_screen_request() once per
// frame and draws the screen it gets over the menu.
enum class Screen { Achievements, Leaderboard };

using Completion = std::function<void(bool success)>;
// An achievement that a report has just unlocked, as the screens show it.
using UnlockListener = std::function<void(const AchievementView& unlocked)>;

// What may come with a score: the run's replay, so the leaderboard can check
// it later. A backend without a place for it keeps the score alone.
struct ScoreAttachment {
  std::string build;          // the game's build that played the run
  std::string replay_digest;  // the replay file's digest, as its format defines it
  std::vector<std::uint8_t> replay;
};

// The games service as the game sees it: sign-in, achievements, one
// leaderboard and its screens. Every completion runs on the main thread in a
// later frame (posted to the MainThreadQueue the backend was given), never
// inside the call that takes it. Reports are accepted whether or not the
// player is signed in. An empty Completion is allowed everywhere.
class GamesService {
 public:
  virtual ~GamesService() = default;

  // Makes this backend the active platform. Calling it again is harmless.
  virtual void activate(const ClientConfig& config) = 0;
  virtual void authenticate(Completion done) = 0;

  // For standard achievements: 100 (or more) unlocks. On an incremental one
  // the percentage is turned into steps, never lowering the current count.
  virtual void report_progress(std::string_view id, double percent, Completion done = {}) = 0;
  // Incremental achievements only: adds steps, capped at steps_to_unlock,
  // unlocking when it is reached.
  virtual void increment(std::string_view id, std::int32_t steps, Completion done = {}) = 0;
  // Incremental achievements only: steps = max(steps, current).
  virtual void set_steps_at_least(std::string_view id, std::int32_t steps,
                                  Completion done = {}) = 0;
  // Keeps each player's best (highest) score. On a shared leaderboard a
  // score without its replay is kept as unverified and not shown.
  virtual void report_score(std::int64_t score, std::string_view leaderboard_id,
                            Completion done = {}) = 0;
  // The same with the run's replay: a shared leaderboard keeps it as a
  // submission pending its check, and shows the score once the check has
  // verified it. Backends without a place for replays report the score.
  virtual void report_score_with_replay(std::int64_t score, std::string_view leaderboard_id,
                                        const ScoreAttachment& attachment, Completion done = {}) {
    (void)attachment;
    report_score(score, leaderboard_id, std::move(done));
  }

  virtual void show_achievements_ui() = 0;
  virtual void show_leaderboard_ui() = 0;
  // The latest screen asked for since the last call, cleared by taking it.
  virtual std::optional<Screen> take_screen_request() = 0;

  // Never empty.
  virtual std::string local_user_name() const = 0;

  // Read side for the screens and the command line, in configuration order.
  virtual std::vector<AchievementView> achievements() const = 0;
  virtual std::vector<LeaderboardRow> leaderboard(std::string_view id) const = 0;

  // Waits up to `deadline` until every report so far is stored (and, for a
  // store on a server, the screens' copy is fresh). False when it is not.
  virtual bool flush(std::chrono::milliseconds deadline) {
    (void)deadline;
    return true;
  }

  // Unlock notices: `listener` hears, on the main thread in a later frame, of
  // each achievement that a report made through this service unlocked (a
  // standard one reported at 100, an incremental one reaching its steps),
  // once, in the order the reports came; never of one that was unlocked
  // already. One listener at a time; an empty one stops the notices. A
  // backend that cannot tell simply never notifies. A wrapper around another
  // service overrides this to pass the listener on.
  virtual void set_unlock_listener(UnlockListener listener) {
    unlock_listener_ = std::move(listener);
  }

 protected:
  // For backends: hands one unlock to the listener (call on the main thread).
  void notify_unlocked(const AchievementView& unlocked) const {
    if (unlock_listener_) unlock_listener_(unlocked);
  }

 private:
  UnlockListener unlock_listener_;
};

}  // namespace services::games
