#pragma once

#include <memory>
#include <string>

#include "app/korvan/app_config.h"
#include "app/korvan/options.h"
#include "app/korvan/replay_session.h"

namespace korvan {

struct AppCore;

// The whole game wired to its real backends: preference store, local games
// service, cloud SDK, audio, and the window or the offscreen renderer.
// run() picks the mode the options ask for: the window (window_mode.h),
// headless (headless_mode.h), a replay shown or verified (verification.h,
// replay_viewer.h) or the games-service printout.
// Exit codes: 0 done, 1 a failure (no display, no renderer, the file-size
// limit), 2 a usage error (flags, --config, the script), kExitFolderInUse the
// data folder belongs to another copy (window mode), 128 + N quit cleanly on
// signal N (SIGINT, SIGTERM, SIGHUP).
inline constexpr int kExitFolderInUse = 3;

class GameApp {
 public:
  GameApp(Options options, std::filesystem::path executable);
  ~GameApp();

  int run();
  // Re-simulates the replay in `bytes` headless on a temporary data folder,
  // as --verify-replay does (the options' any_build applies); instead of run().
  VerifyReport verify(std::span<const std::uint8_t> bytes);

 private:
  std::unique_ptr<AppCore> core_;  // app_core.h
};

// The verification a leaderboard needs: `bytes` re-simulated by this build
// (a replay of another build is OtherBuild unless `any_build`). `executable`
// finds the game's data files, as for a run. docs/REPLAYS.md.
VerifyReport verify_replay(std::span<const std::uint8_t> bytes,
                           const std::filesystem::path& executable, bool any_build = false);

}  // namespace korvan
