#pragma once

#include <memory>
#include <string>

#include "app/korvan/app_config.h"
#include "app/korvan/options.h"

namespace korvan {

// The whole game wired to its real backends: preference store, local games
// service, cloud SDK, audio, and the window or the offscreen renderer.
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

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvan
