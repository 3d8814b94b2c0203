// The screens a player opens build no glyph atlas in the frame that first
// shows them: the scene's preparation has built every atlas their texts
// need, ellipses and arrows included, at the output's size.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/render/render_device.h"
#include "engine/scene/scene_renderer.h"
#include "engine/ui/ui_system.h"
#include "game/core/names.h"
#include "game/scenes/scenes.h"
#include "tests/game/game_scene_fixture.h"

namespace {

class ScreenFirstFrames : public testing_support::GameSceneFixture {
 protected:
  ScreenFirstFrames() {
    engine.scenes().add_preparation(names::scene::kGame, scenes::render_preparation(*device));
    engine.scenes().add_preparation(names::scene::kMenu, scenes::menu_preparation(*device));
    engine.ui().set_output_size(device->output_size());
    engine.on_render = [this] { renderer.draw(engine); };
  }
  ~ScreenFirstFrames() override { engine.on_render = nullptr; }

  // Taps `control` and runs frames until `screen` shows; the atlas textures
  // made from the tap to that frame.
  std::size_t atlases_made_opening(const std::string& control, const std::string& screen) {
    const std::size_t before = device->atlas_textures_made();
    tap(control);
    for (int i = 0; i < 10 && !shown(screen); ++i) frame();
    EXPECT_TRUE(shown(screen)) << screen;
    return device->atlas_textures_made() - before;
  }

  std::unique_ptr<engine::render::RenderDevice> device =
      engine::render::RenderDevice::create_offscreen(540, 960);
  engine::SceneRenderer renderer{*device};
};

TEST_F(ScreenFirstFrames, TheMenusScreensAndCardsBuildNoAtlas) {
  load(names::scene::kMenu);  // at once, with its whole preparation
  advance(1.0);
  const struct {
    const char* control;
    const char* screen;
    const char* back;
  } screens[] = {
      {"Options", "OptionsPanel", "OptionsBack"},
      {"Highscores", "HighScore", "Back"},
      {"Store", "StoreScreen", "StoreBack"},
      {"Achievements", "GamesScreen", "GamesScreenBack"},
      {"Leaderboard", "GamesScreen", "GamesScreenBack"},
  };
  for (const auto& s : screens) {
    EXPECT_EQ(atlases_made_opening(s.control, s.screen), 0u) << s.screen;
    tap(s.back);
    advance(1.0);
  }
}

TEST_F(ScreenFirstFrames, TheRunsPauseMenuBuildsNoAtlas) {
  load(names::scene::kGame);
  advance(2.0);
  EXPECT_EQ(atlases_made_opening("Pause", "PauseBackground"), 0u);
}

}  // namespace
