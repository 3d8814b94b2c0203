#pragma once

namespace engine {
class Engine;
class SceneManager;
}  // namespace engine

// Build indexes of the game's scenes.
namespace scenes {
inline constexpr int kSplash = 0;
inline constexpr int kMenu = 1;
inline constexpr int kGame = 2;

void register_all(engine::SceneManager& scenes);

void build_splash(engine::Engine& engine);
void build_menu(engine::Engine& engine);
void build_game(engine::Engine& engine);
}  // namespace scenes
