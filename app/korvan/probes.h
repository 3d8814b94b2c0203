#pragma once

// Stand-ins around the real platform and games service that remember what
// the game asked of them, so the headless dump can show it: vibration
// requests, opened web addresses, texts put on the clipboard and the games-service reports by
// achievement. Each forwards to the real one (a headless run does not launch
// a browser nor touch the clipboard).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/platform/application.h"
#include "engine/platform/vibration.h"
#include "services/games/games_service.h"

namespace korvan {

class RecordingVibration final : public engine::Vibration {
 public:
  explicit RecordingVibration(engine::Vibration& inner) : inner_(inner) {}
  bool has_vibrator() const override { return inner_.has_vibrator(); }
  void vibrate(int milliseconds) override;
  void cancel() override;

  const std::vector<int>& requests() const { return requests_; }  // milliseconds each
  int cancels() const { return cancels_; }
  int rumbled() const { return rumbled_; }  // requests that reached a vibrator

 private:
  engine::Vibration& inner_;
  std::vector<int> requests_;
  int cancels_ = 0;
  int rumbled_ = 0;
};

class RecordingApplication final : public engine::Application {
 public:
  // `launch`: hand addresses to the desktop as well (the window); headless
  // runs only record them.
  RecordingApplication(engine::Application& inner, bool launch) : inner_(inner), launch_(launch) {}
  void quit() override { inner_.quit(); }
  bool quit_requested() const override { return inner_.quit_requested(); }
  std::filesystem::path data_folder() const override { return inner_.data_folder(); }
  std::shared_ptr<engine::UrlOpening> open_url(const std::string& url) override;
  bool internet_reachable() const override { return inner_.internet_reachable(); }
  bool copy_to_clipboard(const std::string& text) override;

  const std::vector<std::string>& opened() const { return opened_; }
  const std::vector<std::string>& copied() const { return copied_; }
  // Headless: whether a browser would answer (a script's `browser none`
  // plays a desktop without one).
  void set_browser(bool present) { browser_ = present; }

 private:
  engine::Application& inner_;
  bool launch_;
  bool browser_ = true;
  std::vector<std::string> opened_;
  std::vector<std::string> copied_;
};

// Counts each report by achievement or leaderboard and kind.
class CountingGamesService final : public services::games::GamesService {
 public:
  struct Counts {
    int progress = 0;
    int increment = 0;
    int set_steps_at_least = 0;
    int score = 0;
  };

  explicit CountingGamesService(services::games::GamesService& inner) : inner_(inner) {}

  void activate(const services::games::ClientConfig& config) override { inner_.activate(config); }
  void authenticate(services::games::Completion done) override;
  void report_progress(std::string_view id, double percent,
                       services::games::Completion done) override;
  void increment(std::string_view id, std::int32_t steps,
                 services::games::Completion done) override;
  void set_steps_at_least(std::string_view id, std::int32_t steps,
                          services::games::Completion done) override;
  void report_score(std::int64_t score, std::string_view leaderboard_id,
                    services::games::Completion done) override;
  void report_score_with_replay(std::int64_t score, std::string_view leaderboard_id,
                                const services::games::ScoreAttachment& attachment,
                                services::games::Completion done) override;
  void show_achievements_ui() override { inner_.show_achievements_ui(); }
  void show_leaderboard_ui() override { inner_.show_leaderboard_ui(); }
  std::optional<services::games::Screen> take_screen_request() override {
    return inner_.take_screen_request();
  }
  std::string local_user_name() const override { return inner_.local_user_name(); }
  std::vector<services::games::AchievementView> achievements() const override {
    return inner_.achievements();
  }
  std::vector<services::games::LeaderboardRow> leaderboard(std::string_view id) const override {
    return inner_.leaderboard(id);
  }
  void set_unlock_listener(services::games::UnlockListener listener) override {
    inner_.set_unlock_listener(std::move(listener));
  }
  bool flush(std::chrono::milliseconds deadline) override { return inner_.flush(deadline); }

  const std::map<std::string, Counts, std::less<>>& counts() const { return counts_; }

 private:
  Counts& of(std::string_view id);

  services::games::GamesService& inner_;
  std::map<std::string, Counts, std::less<>> counts_;
};

}  // namespace korvan
