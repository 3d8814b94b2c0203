#pragma once

// The game's scenes wired as the app wires them, minus the window and the
// sound device, for the benchmarks: an Engine on a virtual clock, the
// preferences (in memory, or in their file), the desktop application over a
// data folder of its own (removed afterwards), the local games store (in
// memory, or on a file in that folder), the cloud database (there, or at
// another address), the game's controls and every scene registered.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/scene_manager.h"
#include "engine/platform/desktop_application.h"
#include "engine/prefs/data_folder.h"
#include "engine/prefs/preferences.h"
#include "engine/runtime/engine.h"
#include "game/core/game_config.h"
#include "game/scenes/game_services.h"
#include "game/scenes/scenes.h"
#include "services/cloud/cloud_sdk.h"
#include "services/games/games_config.h"
#include "services/games/local_games_service.h"
#include "tests/support/temp_folder.h"

namespace bench_support {

struct BenchGameOptions {
  bool games_on_file = false;  // games.db in the data folder, else in memory
  bool invulnerable = false;   // hits never end a run
  bool prefs_on_file = false;  // the preferences' file in the data folder, else in memory
  std::string database_url = "sqlite:cloud.db";
  const char* folder_prefix = "korvan";
};

class BenchGame {
 public:
  explicit BenchGame(const BenchGameOptions& options = {}) : folder_(options.folder_prefix) {
    prefs_ = options.prefs_on_file
                 ? std::make_unique<engine::Preferences>(engine::preferences_file(folder_.path))
                 : std::make_unique<engine::Preferences>();
    engine_ = std::make_unique<engine::Engine>(time_);
    engine::Engine& e = *engine_;
    e.set_prefs(prefs_.get());
    app_ = std::make_unique<engine::DesktopApplication>(folder_.path, true);
    e.set_application(app_.get());
    games_ = std::make_unique<services::games::LocalGamesService>(
        options.games_on_file ? folder_.path / "games.db" : std::filesystem::path(":memory:"),
        services::games::load_games_config(std::filesystem::path(KORVAN_SOURCE_DIR) /
                                           "game/config/games.json"),
        e.main_thread());
    cloud_ = std::make_unique<services::cloud::CloudSdk>(folder_.path, e.main_thread());
    config_.database_url = options.database_url;
    config_.invulnerable = options.invulnerable;
    game_services::provide(e, {games_.get(), cloud_.get(), &config_});
    game_services::bind_controls(e.input());
    scenes::register_all(e.scenes());
  }
  // The scene's objects reach the services, so they go first.
  ~BenchGame() { engine_.reset(); }
  BenchGame(const BenchGame&) = delete;
  BenchGame& operator=(const BenchGame&) = delete;

  engine::Engine& engine() { return *engine_; }
  engine::VirtualTimeSource& time() { return time_; }
  engine::Preferences& prefs() { return *prefs_; }
  services::games::LocalGamesService& games() { return *games_; }

 private:
  testing_support::TempFolder folder_;
  engine::VirtualTimeSource time_;
  std::unique_ptr<engine::Preferences> prefs_;
  GameConfig config_;
  std::unique_ptr<engine::DesktopApplication> app_;
  std::unique_ptr<services::games::LocalGamesService> games_;
  std::unique_ptr<services::cloud::CloudSdk> cloud_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace bench_support
