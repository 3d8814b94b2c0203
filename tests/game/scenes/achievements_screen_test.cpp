// The achievements screen over the menu: its list scrolls with the wheel,
// the arrow keys and a dragging finger, and stops at both ends.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/ui_system.h"
#include "game/core/names.h"
#include "game/frontend/games_screens.h"
#include "tests/game/game_scene_fixture.h"

namespace {

using engine::PointerEvent;

class AchievementsScreen : public testing_support::GameSceneFixture {
 protected:
  GamesScreens& open() {
    engine.ui().set_output_size({540, 960});
    load(names::scene::kMenu);
    frame();
    games->show_achievements_ui();
    frame();
    frame();
    auto* screens = engine.world().find_component<GamesScreens>();
    EXPECT_TRUE(screens && screens->showing());
    return *screens;
  }
  bool shown(const char* name) { return named(name).active(); }
};

TEST_F(AchievementsScreen, ScrollsByWheelKeysAndDragWithinItsEnds) {
  GamesScreens& s = open();
  ASSERT_GT(s.max_scroll(), 0.0f) << "the list is longer than its window";
  EXPECT_TRUE(shown("AchievementGroup0"));
  EXPECT_TRUE(shown("Achievement0"));

  engine.input().wheel(-2.0f);  // towards the user: further down the list
  frame();
  const float after_wheel = s.scroll();
  EXPECT_GT(after_wheel, 100.0f);

  engine.input().key_down(engine::Key::Down);
  frame();
  engine.input().key_up(engine::Key::Down);
  frame();
  EXPECT_GT(s.scroll(), after_wheel);
  engine.input().key_down(engine::Key::Up);
  frame();
  engine.input().key_up(engine::Key::Up);
  frame();
  EXPECT_FLOAT_EQ(s.scroll(), after_wheel);

  // A finger pulling the list up 50 px (100 canvas units on this window).
  engine.input().pointer({PointerEvent::Kind::Down, 1, {270, 600}});
  frame();
  engine.input().pointer({PointerEvent::Kind::Move, 1, {270, 575}});
  engine.input().pointer({PointerEvent::Kind::Move, 1, {270, 550}});
  frame();
  engine.input().pointer({PointerEvent::Kind::Up, 1, {270, 550}});
  frame();
  EXPECT_NEAR(s.scroll(), after_wheel + 100.0f, 1.0f);

  engine.input().wheel(-100.0f);
  frame();
  EXPECT_FLOAT_EQ(s.scroll(), s.max_scroll());
  EXPECT_FALSE(shown("AchievementGroup0")) << "scrolled out of the window";
  engine.input().wheel(100.0f);
  frame();
  EXPECT_FLOAT_EQ(s.scroll(), 0.0f);
  EXPECT_TRUE(shown("Achievement0"));
}

}  // namespace
