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

TEST_F(AchievementToastScene, AnUnlockShowsUnderTheHudAndStepsAsideForAMenu) {
  load(names::scene::kGame);
  frame();
  EXPECT_FALSE(shown("AchievementToast"));
  games->report_progress(GPGSIds::achievement_opportunist, 100.0);
  // Two frames, because the service's completion arrives a frame after the report and the toast
  // has to react to it.
  frame();
  frame();
  ASSERT_TRUE(shown("AchievementToast"));
  EXPECT_EQ(component<engine::Text>("AchievementToastText").text, "Opportunist");
  const auto& place = component<engine::UIElement>("AchievementToast");
  // Remembered so that closing the menu can be checked to restore exactly this height.
  const float under_hud = place.anchored_position.y;

  tap("Pause");
  frame();
  ASSERT_TRUE(shown("PauseMenu"));
  EXPECT_LT(place.anchored_position.y, under_hud - 1000.0f) << "over the pause menu's title";
  tap("Resume");
  frame();
  EXPECT_EQ(place.anchored_position.y, under_hud);
}

}  // namespace
