#pragma once

namespace engine {
class Engine;
class SceneManager;
}  // namespace engine

// The game's scenes, registered under their build indexes (names::scene).
namespace scenes {
void register_all(engine::SceneManager& scenes);

void build_splash(engine::Engine& engine);
void build_menu(engine::Engine& engine);
void build_game(engine::Engine& engine);
}  // namespace scenes
