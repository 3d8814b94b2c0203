#pragma once

#include <span>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/scene_manager.h"

namespace engine {
class Engine;
class SceneManager;
namespace render {
class RenderDevice;
}
}  // namespace engine

// The game's scenes, registered under their build indexes (names::scene).
namespace scenes {
void register_all(engine::SceneManager& scenes);

void build_splash(engine::Engine& engine);
void build_menu(engine::Engine& engine);
void build_game(engine::Engine& engine);

// Every text size the game scene draws (score, captions, buttons, the revive,
// pause and run-end menus), in units of its canvases, whose reference size is
// kGameCanvasReference. Its loading builds their glyph atlases beforehand.
struct TextLook {
  float size = 0.0f;
  bool bold = false;
};
inline constexpr engine::Vec2 kGameCanvasReference{1080, 1920};
std::span<const TextLook> game_text_looks();
// The glyph atlases of `looks` (a list that lives as long as the steps)
// built on `device` in steps of about the same cost: each rasterises a
// share of the first atlas still missing, fewer glyphs the larger they are,
// and the share that completes an atlas packs it and makes its texture.
// Main-thread steps, since they make the renderer's textures; each works at
// the size the output has when it runs and costs nothing once every atlas
// is there. As many steps as the atlases take at the output's size now.
std::vector<engine::PreparationStep> text_preparation(engine::render::RenderDevice& device,
                                                      std::span<const TextLook> looks);

// The game scene's preparation on `device`: its texts' atlases
// (text_preparation), then the glow texture, the backdrop's picture and the
// ripple's threads and buffers. The
// app, which owns the device, registers them.
std::vector<engine::PreparationStep> render_preparation(engine::render::RenderDevice& device);

// Every text size the menu scene draws (all its screens, the games service's
// leaderboard and achievements cards included), in the same canvas units.
std::span<const TextLook> menu_text_looks();
// The menu scene's preparation on `device`: its texts' atlases
// (text_preparation), then the glow texture, each idempotent (it costs
// nothing once done). The app registers them for the menu; the splash works
// through them one per frame while it shows, so the menu's first frame (and
// the first frame of each of its screens) builds no atlas.
std::vector<engine::PreparationStep> menu_preparation(engine::render::RenderDevice& device);
}  // namespace scenes
