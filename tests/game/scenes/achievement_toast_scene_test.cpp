// The game scene's toast: a report that unlocks shows it, and an open menu
// moves it off the menu.
#include <gtest/gtest.h>

#include "engine/ui/ui.h"
#include "game/core/names.h"
#include "game/frontend/gpgs_ids.h"
#include "game/ui/achievement_toast.h"
#include "tests/game/game_scene_fixture.h"

namespace {

using testing_support::GameSceneFixture;

// The base class has built games before toasts is constructed from it, and toasts is destroyed
// first. It is provided before any scene is loaded.
class AchievementToastScene : public GameSceneFixture {
 protected:
  AchievementToastScene() : toasts(*games) { engine.provide<AchievementToasts>(&toasts); }
  AchievementToasts toasts;
};

TEST_F(AchievementToastScene, AnUnlockShowsUnderTheHudAndGoesToTheTopForAMenu) {
  load(names::scene::kGame);
  frame();
  EXPECT_FALSE(shown("AchievementToast"));
  games->report_progress(GPGSIds::achievement_opportunist, 100.0);
  frame();
  frame();
  ASSERT_TRUE(shown("AchievementToast"));
  EXPECT_EQ(component<engine::Text>("AchievementToastText").text, "Opportunist");
  const auto& place = component<engine::UIElement>("AchievementToast");
  const float under_hud = place.anchored_position.y;

  tap("Pause");
  frame();
  ASSERT_TRUE(shown("PauseMenu"));
  // At the very top, over the score the menu's backdrop covers: clear of
  // the menu's panel (its top at 410 of 1920) and of the run's controls.
  EXPECT_GT(place.anchored_position.y, under_hud) << "above where it was, not down by FIRE";
  EXPECT_GE(place.anchored_position.y - 60.0f, -410.0f) << "its bottom above the menu's panel";
  tap("Resume");
  frame();
  EXPECT_EQ(place.anchored_position.y, under_hud);
}

}  // namespace
