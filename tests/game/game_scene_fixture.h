#pragma once

#include <memory>

#include "engine/core/scene_manager.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keys.h"
#include "engine/prefs/preferences.h"
#include "engine/ui/ui.h"
#include "game/core/game_config.h"
#include "game/scenes/game_services.h"
#include "game/scenes/scenes.h"
#include "services/cloud/cloud_sdk.h"
#include "services/games/games_config.h"
#include "services/games/local_games_service.h"
#include "tests/support/engine_fixture.h"

namespace testing_support {

// The real game scenes on a virtual clock, with the real local games service,
// the real cloud SDK on a temporary folder and in-memory preferences.
class GameSceneFixture : public EngineFixture {
 protected:
  GameSceneFixture() {
    engine.set_prefs(&prefs);
    games = std::make_unique<services::games::LocalGamesService>(
        folder.path / "games.db",
        services::games::load_games_config(std::filesystem::path(KORVAN_SOURCE_DIR) /
                                           "game/config/games.json"),
        engine.main_thread());
    cloud = std::make_unique<services::cloud::CloudSdk>(folder.path, engine.main_thread());
    config.database_url = "sqlite:cloud_database.sqlite3";
    game_services::provide(engine, {games.get(), cloud.get(), &config});
    game_services::bind_controls(engine.input());
    scenes::register_all(engine.scenes());
  }

  void load(int scene) {
    engine.scenes().load(scene);
    engine.scenes().process(engine);
  }

  engine::GameObject& named(const std::string& name) {
    engine::GameObject* o = engine.world().find_by_name(name, true);
    if (!o) throw std::runtime_error("no object named " + name);
    return *o;
  }
  template <class T>
  T& component(const std::string& name) {
    T* c = named(name).get<T>();
    if (!c) throw std::runtime_error(name + " lacks the component");
    return *c;
  }
  bool shown(const std::string& name) { return named(name).active(); }

  // Presses a control the way a finger does: down, a frame, up, a frame.
  void tap(const std::string& name) {
    auto& b = component<engine::Button>(name);
    b.pointer_down();
    frame();
    b.pointer_up(true);
    frame();
  }

  // Stops both spawners, so a test places every enemy and bullet itself.
  void quiet_arena() {
    named("SmallEnemySpawner").set_active(false);
    named("LargeEnemySpawner").set_active(false);
  }

  engine::Preferences prefs;
  std::unique_ptr<services::games::LocalGamesService> games;
  std::unique_ptr<services::cloud::CloudSdk> cloud;
  GameConfig config;
};

}  // namespace testing_support
