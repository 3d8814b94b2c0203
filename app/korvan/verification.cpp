#include "app/korvan/verification.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "app/korvan/app_core.h"
#include "app/korvan/game_app.h"
#include "app/korvan/headless_mode.h"
#include "app/korvan/replay_rules.h"
#include "app/korvan/replay_viewer.h"
#include "app/korvan/signals.h"
#include "engine/core/log.h"
#include "engine/core/number_text.h"
#include "engine/replay/replay_format.h"
#include "game/core/run_records.h"

namespace korvan {

namespace {

constexpr std::string_view kReplayFolderPrefix = "korvan-replay-";

// A replay's own folder, named after this process: korvan-replay-<pid>-XXXXXX.
// A check killed at its time limit (SIGKILL: no destructor runs) leaves its
// folder behind, so each new one first removes those of processes that are
// gone, which are ours to remove (our user's, and no process of that pid).
std::string make_replay_folder() {
  namespace fs = std::filesystem;
  std::error_code ec;
  // In memory where there is a memory-backed folder: a replay's pauses
  // write the stores and wait for them, which costs nothing there.
  fs::path base = fs::temp_directory_path(ec);
  if (fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0) base = "/dev/shm";
  for (const auto& entry : fs::directory_iterator(base, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kReplayFolderPrefix)) continue;
    const std::string rest = name.substr(kReplayFolderPrefix.size());
    long pid = 0;
    const auto [end, parsed] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (parsed != std::errc() || end == rest.data() || *end != '-' || pid <= 0) continue;
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
      continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);
  }
  std::string folder =
      (base / (std::string(kReplayFolderPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
  return mkdtemp(folder.data()) ? folder : std::string();
}

}  // namespace

int run_replay_mode(AppCore& app) {
  const bool verify = !app.opt.verify_replay.empty();
  const std::string path = verify ? app.opt.verify_replay : app.opt.replay;
  std::error_code ec;
  std::ifstream in(path, std::ios::binary);
  if (!std::filesystem::is_regular_file(path, ec) || !in) {
    std::cerr << "korvan: cannot read replay " << path << " (not a readable file)\n";
    return 2;
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  std::optional<engine::replay::Replay> replay;
  VerifyReport report = play_bytes(app, bytes, verify, replay);
  switch (report.status) {
    case VerifyReport::Status::BadFile:
      std::cerr << "korvan: " << path << ": " << report.line << "\n";
      return 2;
    case VerifyReport::Status::OtherBuild:
      std::cout << report.line << "\n";
      return 4;
    case VerifyReport::Status::Refused:
      // The reason's word first, for the operator's check to keep.
      std::cout << "refusal " << report.refusal << "\n" << report.line << "\n";
      return 1;
    default:
      break;
  }
  if (!replay) return 1;  // no window, no renderer: said already
  if (const int s = quit_signal(); s && (app.opt.headless || verify))
    return quit_signal_exit_code(s);
  if (verify) {
    if (!app.opt.expect_digest.empty() &&
        engine::replay::sha256_hex(bytes) != app.opt.expect_digest) {
      std::cout << "mismatch: the file's SHA-256 is not the one reported\n";
      return 1;
    }
    // The run itself, whatever file carries it: what a copy cannot change.
    std::cout << "run " << engine::replay::run_fingerprint(*replay) << "\n";
    std::cout << report.line << (report.torn ? " (the file ends in a damaged chunk)" : "") << "\n";
    const int code = verify_exit_code(report);
    if (code == 0 && app.opt.expect_score) {
      // A reported score is the one the run's end showed: an unfinished run
      // claims none.
      const auto shown = engine::parse_float(report.replayed_score);
      const std::int64_t replayed = shown ? leaderboard_value(*shown) : -1;
      if (report.status != VerifyReport::Status::Verified || replayed != *app.opt.expect_score) {
        std::cout << "mismatch: the score reported is " << *app.opt.expect_score
                  << ", the replay's is "
                  << (report.status == VerifyReport::Status::Verified ? std::to_string(replayed)
                                                                      : "none (no ending)")
                  << "\n";
        return 1;
      }
    }
    return code;
  }
  if (!app.opt.headless) return view_replay(app, *replay);
  engine::log_info("Replay: " + report.line);
  app.replay_line = report.line;
  int code = 0;
  if (!app.opt.script.empty()) code = run_script_file(app);
  if (const int s = quit_signal()) return quit_signal_exit_code(s);
  return code;
}

VerifyReport play_bytes(AppCore& app, std::span<const std::uint8_t> bytes, bool verify,
                        std::optional<engine::replay::Replay>& replay) {
  VerifyReport report;
  engine::replay::ReadResult read = engine::replay::read_replay(bytes);
  if (!read.replay) {
    report.line = read.error;
    return report;
  }
  report.build = read.replay->header.build;
  report.torn = read.replay->torn;
  if (read.replay->header.build != build_identity()) {
    if (verify && !app.opt.any_build) {
      report.status = VerifyReport::Status::OtherBuild;
      report.line = "other build: the replay was recorded by " + read.replay->header.build +
                    "; this is " + build_identity() + " (it cannot be verified here)";
      return report;
    }
    engine::log_info("The replay was recorded by " + read.replay->header.build + "; this is " +
                     build_identity() + ", so it may play differently");
  }
  if (verify && !app.opt.any_setup) {
    const auto setup = read_setup(read.replay->header.setup);
    const auto refusal = setup ? refuse_replay(*read.replay, *setup) : std::nullopt;
    if (!setup) report.line = "the replay's setup is damaged";
    if (refusal) {
      report.status = VerifyReport::Status::Refused;
      report.line = refusal->line;
      report.refusal = refusal->reason;
    }
    if (!setup || refusal) return report;
  }

  // A replay plays on a folder of its own, so nothing it does reaches the
  // player's saves, scores or cloud records.
  // In memory where there is a memory-backed folder: a replay's pauses write
  // the stores and wait for them, which costs nothing there.
  const std::string folder = make_replay_folder();
  if (folder.empty()) {
    report.line = "cannot make a temporary folder for the replay";
    return report;
  }
  app.temporary_copy.path = folder;
  ResolvedSettings settings =
      resolve_settings({folder, app.opt.config_file, "sqlite:cloud_database.sqlite3", {}, {}});
  if (settings.usage_error) {
    report.line = *settings.usage_error;
    return report;
  }
  app.config = std::move(settings.config);
  app.config.games_url.clear();  // the local games store in the temporary folder, never a server
  app.opt.data_dir = folder;
  app.opt.offline = true;
  app.engine = std::make_unique<engine::Engine>(*app.time);
  app.setup_services();
  report.status = VerifyReport::Status::Unfinished;  // set up, nothing played yet
  if (!app.opt.headless && !verify) {
    replay = std::move(read.replay);
    return report;
  }
  const engine::replay::Header& h = read.replay->header;
  if (h.output_width > 0 && app.opt.width <= 0) {
    app.opt.width = static_cast<int>(h.output_width);
    app.opt.height = static_cast<int>(h.output_height);
  }
  if (verify) app.opt.no_draw = true;
  if (!setup_offscreen(app)) return report;
  PlaybackHooks hooks = app.playback_hooks();
  hooks.before_frame = [](std::uint32_t) { return !quit_signal(); };
  report = play_replay(*read.replay, *app.engine, *app.time, hooks);
  replay = std::move(read.replay);
  return report;
}

VerifyReport GameApp::verify(std::span<const std::uint8_t> bytes) {
  AppCore& core = *core_;
  core.opt.headless = true;
  core.opt.verify_replay = "(bytes)";
  core.time = std::make_unique<engine::replay::TickTimeSource>();
  std::optional<engine::replay::Replay> replay;
  return play_bytes(core, bytes, true, replay);
}

VerifyReport verify_replay(std::span<const std::uint8_t> bytes,
                           const std::filesystem::path& executable, bool any_build) {
  Options o;
  o.any_build = any_build;
  GameApp app(std::move(o), executable);
  return app.verify(bytes);
}

}  // namespace korvan
