/*
 * Wrappers that note what the game asks of the vibrator, the desktop and the games service, then
 * pass the call on or, for a browser or clipboard in a headless run, answer it themselves. The
 * note is made before the call goes on, so a request that fails is recorded too. Each wrapper
 * holds the real object by reference, which must outlive it.
 */
#include "app/korvan/probes.h"

#include <utility>

#include "engine/core/log.h"
#include "services/cloud/database_url.h"

namespace korvan {

// On a machine without a vibrator, vibrate(50) adds 50 to the requests and leaves rumbled_ as it
// was; the call is forwarded either way.
void RecordingVibration::vibrate(int milliseconds) {
  requests_.push_back(milliseconds);
  if (inner_.has_vibrator()) ++rumbled_;
  inner_.vibrate(milliseconds);
}

void RecordingVibration::cancel() {
  ++cancels_;
  inner_.cancel();
}

// With launch_ set the real application decides the result. Otherwise a missing browser is tested
// before the address, so it fails any address, and the opening returned is already settled.
std::shared_ptr<engine::UrlOpening> RecordingApplication::open_url(const std::string& url) {
  opened_.push_back(url);
  if (launch_) return inner_.open_url(url);
  if (!browser_) {
    engine::log_error("Could not open " + services::cloud::redact_database_url(url) +
                      ": no browser (headless)");
    return engine::UrlOpening::settled(false);
  }
  if (const std::string why = engine::url_unopenable_reason(url); !why.empty()) {
    engine::log_error("Could not open " + url + ": " + why);
    return engine::UrlOpening::settled(false);
  }
  // Not launched, so a script (or whoever reads the log) can see what would
  // have opened; a password in the address is not written out.
  engine::log_info("Open URL: " + services::cloud::redact_database_url(url));
  return engine::UrlOpening::settled(true);
}

// Headless, the copy reports success without touching the clipboard, and the text can be read back
// from copied().
bool RecordingApplication::copy_to_clipboard(const std::string& text) {
  copied_.push_back(text);
  return launch_ ? inner_.copy_to_clipboard(text) : true;
}

// The map's std::less<> lets find take the string_view as it is; a std::string is built only for
// an id's first report. The reference stays good as the map grows, since map entries do not move.
CountingGamesService::Counts& CountingGamesService::of(std::string_view id) {
  auto it = counts_.find(id);
  if (it == counts_.end()) it = counts_.emplace(std::string(id), Counts{}).first;
  return it->second;
}

void CountingGamesService::authenticate(services::games::Completion done) {
  inner_.authenticate(std::move(done));
}

void CountingGamesService::report_progress(std::string_view id, double percent,
                                           services::games::Completion done) {
  ++of(id).progress;
  inner_.report_progress(id, percent, std::move(done));
}

void CountingGamesService::increment(std::string_view id, std::int32_t steps,
                                     services::games::Completion done) {
  ++of(id).increment;
  inner_.increment(id, steps, std::move(done));
}

void CountingGamesService::set_steps_at_least(std::string_view id, std::int32_t steps,
                                              services::games::Completion done) {
  ++of(id).set_steps_at_least;
  inner_.set_steps_at_least(id, steps, std::move(done));
}

void CountingGamesService::report_score(std::int64_t score, std::string_view leaderboard_id,
                                        services::games::Completion done) {
  ++of(leaderboard_id).score;
  inner_.report_score(score, leaderboard_id, std::move(done));
}

// Shares the score counter with report_score, so one plain report and one with a replay on the
// same leaderboard count as 2.
void CountingGamesService::report_score_with_replay(
    std::int64_t score, std::string_view leaderboard_id,
    const services::games::ScoreAttachment& attachment, services::games::Completion done) {
  ++of(leaderboard_id).score;
  inner_.report_score_with_replay(score, leaderboard_id, attachment, std::move(done));
}

}  // namespace korvan
