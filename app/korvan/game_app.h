#pragma once

#include <memory>
#include <string>

#include "app/korvan/app_config.h"
#include "app/korvan/options.h"

namespace korvan {

// The whole game wired to its real backends: preference store, local games
// service, cloud SDK, audio, and the window or the offscreen renderer.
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
