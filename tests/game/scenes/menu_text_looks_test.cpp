// The menu scene's list of text sizes, which the splash prepares the glyph
// atlases from, covers every text the menu can show: its hidden screens and
// the games service's achievements and leaderboard cards too.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/scene_manager.h"
#include "engine/core/world.h"
#include "engine/render/render_device.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "game/core/names.h"
#include "game/scenes/scenes.h"
#include "tests/game/game_scene_fixture.h"

namespace {

// `check_texts()` sees only the objects that exist when it is called, so a test repeats it after
// each card it opens.
class MenuTextLooks : public testing_support::GameSceneFixture {
 protected:
  // Returns how many texts it looked at, so a caller can tell a full check from a walk that found
  // nothing and therefore failed nothing. Sizes are compared exactly: a listed 40 does not cover a
  // text of 41.
  int check_texts() {
    int seen = 0;
    const auto looks = scenes::menu_text_looks();
    const auto listed = [&](float size, bool bold) {
      return std::any_of(looks.begin(), looks.end(), [&](const scenes::TextLook& l) {
        return l.size == size && l.bold == bold;
      });
    };
    // The walk includes inactive objects, without which the menu's hidden screens would go
    // unchecked.
    engine.world().for_each_object([&](engine::GameObject& o) {
      if (auto* t = o.get<engine::Text>()) {
        ++seen;
        EXPECT_TRUE(listed(t->size, t->bold))
            << o.name() << ": " << t->size << (t->bold ? " bold" : "");
      }
      if (auto* f = o.get<engine::TextField>()) {
        ++seen;
        // Input fields are looked up in the regular weight only.
        EXPECT_TRUE(listed(f->style.text_size, false)) << o.name() << ": " << f->style.text_size;
      }
    });
    return seen;
  }
};

TEST_F(MenuTextLooks, EveryTextOfTheMenuHasItsSizeListed) {
  load(names::scene::kMenu);
  frame();
  EXPECT_GT(check_texts(), 20);
  for (engine::Component* c : engine.world().components_of_type<engine::Canvas>()) {
    const auto& ref = static_cast<engine::Canvas*>(c)->reference;
    // An atlas is made for the size after canvas scaling, so a canvas with another reference would
    // need glyphs that the list does not lead to.
    EXPECT_EQ(ref.x, scenes::kGameCanvasReference.x) << c->object().name();
    EXPECT_EQ(ref.y, scenes::kGameCanvasReference.y) << c->object().name();
  }
  // The cards the games service opens over the menu.
  games->show_achievements_ui();
  frame();
  frame();
  check_texts();
  games->show_leaderboard_ui();
  frame();
  frame();
  check_texts();
}

TEST_F(MenuTextLooks, TheSplashBuildsTheMenusAtlasesBeforeTheMenuLoads) {
  auto device = engine::render::RenderDevice::create_offscreen(540, 960);
  ASSERT_TRUE(device);
  // Registered before the splash loads, so that its frames have the steps to work through.
  engine.scenes().add_preparation(names::scene::kMenu, scenes::menu_preparation(*device));
  load(names::scene::kSplash);
  const auto steps = engine.scenes().preparation(names::scene::kMenu);
  // 3.5 * 60 is 210, so at one step a frame the list has to stay under 210 steps.
  ASSERT_LT(steps.size(), 3.5 * 60) << "the splash's frames do them all";
  // A step builds a share of one atlas: no frame makes two.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::size_t made = device->atlas_textures_made();
    frame();
    EXPECT_LE(device->atlas_textures_made(), made + 1) << "step " << i;
  }
  EXPECT_EQ(engine.scenes().current(), names::scene::kSplash) << "the splash still shows";
  // Looks are listed in canvas units, atlases are made in pixels. On this 540 by 960 output a unit
  // is half a pixel, so a look of 40 is asked for at 20.
  const float scale =
      engine::UISystem::canvas_scale(device->output_size(), scenes::kGameCanvasReference);
  for (const scenes::TextLook& look : scenes::menu_text_looks()) {
    // False means there was nothing left to prepare; true would mean that this very call had to do
    // work the splash should have finished.
    EXPECT_FALSE(device->prepare_text(look.size * scale, look.bold
                                                             ? engine::render::FontWeight::Bold
                                                             : engine::render::FontWeight::Regular))
        << look.size << (look.bold ? " bold" : "") << " was left to the menu";
  }
  EXPECT_FALSE(device->prepare_glow());
}

}  // namespace
