#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/replay/recorder.h"
#include "engine/replay/replay_format.h"
#include "services/games/games_service.h"

namespace engine {
class Engine;
class Preferences;
}  // namespace engine

namespace korvan {

// The build a replay must come from to be verified here.
const char* build_identity();

// How a recorded run ended (Ending::how).
enum class RunEnd : std::uint8_t { Left = 1, Restarted = 2, Quit = 3 };

// The program's own operations a replay carries (Event::External's kind):
// what reaches the game without going through the input.
enum class ReplayOp : std::int32_t { GrantReward = 1, AdEvent = 2 };

// The settings and stored values a run starts from, as the replay's setup.
struct RunSetup {
  bool hold_to_fire = false;
  bool pause_on_focus_loss = true;
  bool dev = false;
  bool invulnerable = false;
  std::map<std::string, std::vector<std::string>> keys;  // the key overrides
  // The controller buttons the options gave actions, and the stick's dead
  // zone: both change what a pad feeds the run. A replay written before
  // they were recorded holds neither and played with the built-in ones.
  std::map<std::string, std::vector<std::string>> pads;
  double dead_zone = 0.35;
  std::string prefs_json;  // every stored preference by kind ({"float": {...}, ...})
};
std::string write_setup(const RunSetup& s);
std::optional<RunSetup> read_setup(const std::string& text);
// The stored preferences as the setup keeps them, and back.
std::string prefs_snapshot(const engine::Preferences& prefs);
void restore_prefs(engine::Preferences& prefs, const std::string& snapshot);

// The score label and the name typed at the end, as the game has them now.
struct RunOutcome {
  std::string score;
  std::int32_t kills = 0;
  std::string name;
};
RunOutcome current_outcome(engine::Engine& engine);

// One line of the replay index (replays/index.tsv): which file holds the
// run that saved a score, with the file's digest.
struct ReplayIndexEntry {
  std::string score;
  std::string name;
  std::string file;  // relative to the replays folder
  std::string sha256;
};
std::vector<ReplayIndexEntry> read_replay_index(const std::filesystem::path& replays_folder);
// The latest run that saved `score` under `name`, or none.
std::optional<ReplayIndexEntry> find_replay(const std::filesystem::path& replays_folder,
                                            const std::string& score, const std::string& name);

// Records every run of the game scene into replays/ of the data folder: a
// run starts when the game scene is built and ends when it is left (saved,
// left by the menus, restarted) or the game quits; a crash leaves the file
// unended. The program tells it each frame's end.
class RunRecording {
 public:
  RunRecording(engine::Engine& engine, engine::replay::TickTimeSource& time,
               std::filesystem::path replays_folder, int game_scene, std::uint64_t launch_seed,
               std::function<RunSetup()> setup);
  ~RunRecording();

  // Scene hooks (SceneManager::on_load_begin / on_build_begin).
  void load_begin(int index);
  void build_begin(int index);
  // After every frame: its length, a digest every second, a run that ended.
  void after_frame();
  void output_size(float width, float height);
  void external(ReplayOp op, const std::string& text);
  void quit();

  // Told of every run once its file is complete: where the score report's
  // attachment (build, digest, bytes) comes from.
  struct EndedRun {
    std::filesystem::path file;
    std::string sha256;
    std::string score, name;
    RunEnd how;
    std::uint32_t run = 0;            // the run's number in this launch
    std::vector<std::uint8_t> bytes;  // the file, as written (empty with sha256)
  };
  // Told, in the frame the run is left, that run `run` is over (its score
  // reports are its own from here); on_ended follows once its file is
  // complete: written, digested and indexed by the replay's writer behind
  // the frame, told on the main thread a frame or more later (at once at the
  // quit). Told also when the file could not be written (sha256 empty).
  std::function<void(std::uint32_t run)> on_closed;
  std::function<void(const EndedRun&)> on_ended;
  // A run is being recorded (it has started and not yet ended).
  bool in_run() const { return recorder_ != nullptr; }

  // The last ended run's file and SHA-256 digest (empty before one ended):
  // what goes with its score record and report.
  const std::filesystem::path& last_file() const { return last_file_; }
  const std::string& last_digest() const { return last_digest_; }

 private:
  void end_run(RunEnd how);
  void ended(const EndedRun& run);
  engine::Engine& engine_;
  engine::replay::TickTimeSource& time_;
  std::filesystem::path folder_;
  int game_scene_;
  std::uint64_t launch_seed_;
  std::uint32_t runs_ = 0;
  std::function<RunSetup()> setup_;
  std::unique_ptr<engine::replay::Recorder> recorder_;
  std::uint64_t last_ticks_ = 0;
  std::uint64_t built_in_frame_ = 0;
  bool ending_ = false;  // the run was left in this frame
  RunEnd how_ = RunEnd::Left;
  RunOutcome outcome_;
  std::filesystem::path last_file_;
  std::string last_digest_;
  // Runs whose files are still being finished behind the frame, and whether
  // this recording is still there to be told.
  std::vector<std::weak_ptr<engine::replay::Recorder>> finishing_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The run's score report, sent with its replay. The game reports its score
// as the run ends (saved, or left by the menus) and may report it more than
// once (the death and the save); the run's file is complete only once the
// run has been left. So a leaderboard report made while a run is open is
// held, and the run's end (RunRecording::on_ended, wired to ended()) sends
// it once, with the best score the run reported, the build, the file's
// digest and its bytes. A run that reported nothing reports nothing; a run
// whose file could not be written reports its score without a replay.
// Reports outside a run pass straight through, as does everything else.
class RunScoreReports final : public services::games::GamesService {
 public:
  explicit RunScoreReports(services::games::GamesService& inner) : inner_(inner) {}
  ~RunScoreReports() override;
  RunScoreReports(const RunScoreReports&) = delete;
  RunScoreReports& operator=(const RunScoreReports&) = delete;

  // Whether a run is being recorded now (no function: never).
  void set_run_open(std::function<bool()> run_open) { run_open_ = std::move(run_open); }
  // The run is over (RunRecording::on_closed): what it reported is set
  // apart for its file.
  void closed(std::uint32_t run);
  // The run's file is complete: sends what the run reported.
  void ended(const RunRecording::EndedRun& run);

  void activate(const services::games::ClientConfig& config) override { inner_.activate(config); }
  void authenticate(services::games::Completion done) override {
    inner_.authenticate(std::move(done));
  }
  void report_progress(std::string_view id, double percent,
                       services::games::Completion done) override {
    inner_.report_progress(id, percent, std::move(done));
  }
  void increment(std::string_view id, std::int32_t steps,
                 services::games::Completion done) override {
    inner_.increment(id, steps, std::move(done));
  }
  void set_steps_at_least(std::string_view id, std::int32_t steps,
                          services::games::Completion done) override {
    inner_.set_steps_at_least(id, steps, std::move(done));
  }
  void report_score(std::int64_t score, std::string_view leaderboard_id,
                    services::games::Completion done) override;
  void report_score_with_replay(std::int64_t score, std::string_view leaderboard_id,
                                const services::games::ScoreAttachment& attachment,
                                services::games::Completion done) override {
    inner_.report_score_with_replay(score, leaderboard_id, attachment, std::move(done));
  }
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

 private:
  struct Held {
    std::int64_t score = 0;
    std::vector<services::games::Completion> done;
  };
  using HeldReports = std::map<std::string, Held, std::less<>>;  // by leaderboard
  void send(HeldReports&& held, const services::games::ScoreAttachment* attachment);

  services::games::GamesService& inner_;
  std::function<bool()> run_open_;
  HeldReports held_;                             // of the run being played
  std::map<std::uint32_t, HeldReports> closed_;  // of runs whose files are being finished
};

// What playing a replay through gave.
struct VerifyReport {
  enum class Status {
    Verified,    // the run replays to the score it claims
    Mismatch,    // it does not: a digest or the score differs
    Unfinished,  // no ending (a crash): every digest up to where it stops matches
    OtherBuild,  // recorded by another build: cannot be judged here
    BadFile,     // not a replay, or damaged before its first frame
    Refused,     // not played by the rules a player plays by (replay_rules.h): never run
  };
  Status status = Status::BadFile;
  std::string line;     // one line for the player or the operator
  std::string refusal;  // Refused: the reason's one word
  std::string claimed_score, replayed_score;
  std::string build;
  std::uint32_t frames = 0, digests_checked = 0;
  std::optional<std::uint32_t> first_bad_digest_frame;
  bool torn = false;
};

// Plays `replay` into an engine whose services are set up: restores the
// setup, builds the run's scene, feeds every frame and compares the digests
// and the ending. `before_frame` / `after_frame` let a viewer pace, draw or
// stop (returning false stops).
struct PlaybackHooks {
  std::function<void(const RunSetup&)> apply_setup;
  std::function<void(ReplayOp, const std::string&)> external;
  std::function<bool(std::uint32_t delta_ticks)> before_frame;  // of the frame to come
  std::function<void()> after_frame;
};
VerifyReport play_replay(const engine::replay::Replay& replay, engine::Engine& engine,
                         engine::replay::TickTimeSource& time, const PlaybackHooks& hooks);

// The same playback a frame at a time, for a viewer that paces it from its
// own frames: the constructor restores the setup and builds the run's scene;
// step() feeds and runs the next frame (hooks.before_frame is the caller's
// to ask); finish() puts the scene hooks back and judges what was played.
// `replay`, `engine` and `time` outlive it.
class ReplayPlayback {
 public:
  ReplayPlayback(const engine::replay::Replay& replay, engine::Engine& engine,
                 engine::replay::TickTimeSource& time, PlaybackHooks hooks);
  ReplayPlayback(const ReplayPlayback&) = delete;
  ReplayPlayback& operator=(const ReplayPlayback&) = delete;
  ~ReplayPlayback();

  // Every frame played, or nothing to play (a damaged setup).
  bool done() const { return !player_ || player_->done(); }
  // The length of the frame step() runs next (not done()).
  std::uint32_t next_delta_ticks() const;
  void step();
  // What the frames played gave (once): stopped before done() is Unfinished.
  VerifyReport finish();

 private:
  void restore_scene_hooks();

  const engine::replay::Replay& replay_;
  engine::Engine& engine_;
  engine::replay::TickTimeSource& time_;
  PlaybackHooks hooks_;
  VerifyReport report_;
  bool started_ = false, hooked_ = false;
  std::optional<RunOutcome> left_;
  std::optional<std::uint32_t> left_at_;
  std::function<void(int)> previous_load_begin_;
  std::optional<engine::replay::Player> player_;
};

// The exit code of --verify-replay for a report: 0 verified (or an unfinished
// run whose digests all match), 1 a mismatch or a refusal, 2 a bad file, 4
// another build.
int verify_exit_code(const VerifyReport& r);

}  // namespace korvan
