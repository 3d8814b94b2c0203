#include "app/korvan/game_app.h"

#include <iostream>

#include "app/korvan/app_core.h"
#include "app/korvan/headless_mode.h"
#include "app/korvan/signals.h"
#include "app/korvan/verification.h"
#include "app/korvan/window_mode.h"

namespace korvan {

GameApp::GameApp(Options options, std::filesystem::path executable)
    : core_(std::make_unique<AppCore>()) {
  core_->opt = std::move(options);
  core_->exe = std::move(executable);
}

GameApp::~GameApp() = default;

int GameApp::run() {
  AppCore& core = *core_;
  install_signal_handlers();
  // Headless runs go by a virtual clock at 60 frames per second, so a script
  // plays the same way every time; the window goes by the real clock.
  // A replay is played on the virtual clock, in the window too.
  const bool replaying = !core.opt.replay.empty() || !core.opt.verify_replay.empty();
  if (core.opt.headless || replaying) {
    core.time = std::make_unique<engine::replay::TickTimeSource>();
  } else {
    core.monotonic = std::make_unique<engine::MonotonicTimeSource>();
    core.time = std::make_unique<engine::replay::TickTimeSource>(core.monotonic.get());
  }
  if (replaying) return run_replay_mode(core);
  ResolvedSettings settings = resolve_settings(
      {core.opt.data_dir, core.opt.config_file, core.opt.database_url, {}, core.opt.games_url});
  if (settings.usage_error) {
    std::cerr << "korvan: " << *settings.usage_error << "\n";
    return 2;
  }
  core.config = std::move(settings.config);
  core.opt.data_dir = core.config.data_folder;
  // The printout only reads, so it needs no lock and works beside a game.
  if (!core.opt.print_games) {
    if (const int code = core.own_data_folder()) return code;
  }
  core.engine = std::make_unique<engine::Engine>(*core.time);
  core.setup_services();
  if (core.opt.print_games) return print_games(core);
  core.bind_keys();
  return core.opt.headless ? run_headless(core) : run_window(core);
}

}  // namespace korvan
