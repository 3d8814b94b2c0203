// The leaderboard screen over the menu: the local store's scores are nobody's
// check, and the screen says so.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "game/core/names.h"
#include "game/frontend/games_screens.h"
#include "game/frontend/gpgs_ids.h"
#include "tests/game/game_scene_fixture.h"

namespace {

// Reports a score through the games service, opens its leaderboard over the menu and reads the
// card's labels back as text.
class LeaderboardScreen : public testing_support::GameSceneFixture {};

TEST_F(LeaderboardScreen, MarksTheLocalStoresScoresUnverified) {
  engine.ui().set_output_size({540, 960});
  load(names::scene::kMenu);
  games->report_score(1234, GPGSIds::leaderboard_best_of_the_best);
  frame();
  games->show_leaderboard_ui();
  frame();
  frame();
  ASSERT_EQ(games->leaderboard(GPGSIds::leaderboard_best_of_the_best).at(0).status,
            services::games::ScoreStatus::Unverified);
  // The service keeps hundredths of a second, so 1234 shows as 12.34 s. The star marks the entry
  // as unverified and leads to the footnote checked next.
  EXPECT_EQ(component<engine::Text>("LeaderboardScore").text, "12.34 s*");
  EXPECT_EQ(component<engine::Text>("LeaderboardUnverified").text,
            "* unverified: kept on this machine");
}

}  // namespace
