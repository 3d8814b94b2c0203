/*
 * Loads the shipped games.json and holds it against the GPGSIds constants, so that the two lists
 * cannot drift apart unnoticed. One test compares names, identifiers and their order; the other
 * compares the kind and step count of the achievements with the way the game reports them. A
 * change to an identifier, a goal or the order has to be made in the configuration and here
 * together.
 */
#include "services/games/games_config.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "game/frontend/gpgs_ids.h"

// The game's shipped games-service configuration against the identifiers the
// game reports with.
namespace services::games {
namespace {

// The path starts at the test source directory, a macro the build has to define, and climbs one
// level to reach the game's own configuration rather than a copy.
const std::filesystem::path kShippedConfig =
    std::filesystem::path(KORVAN_TEST_SOURCE_DIR) / "../game/config/games.json";

TEST(GamesConfig, ShippedFileMatchesEveryGpgsIdInDeclarationOrder) {
  // The position in this list is part of the check: entry i must be entry i of the file's
  // constants. The leaderboard therefore stays in the middle of the achievements.
  const std::vector<std::pair<std::string, std::string>> constants = {
      {"achievement_amateur", GPGSIds::achievement_amateur},
      {"achievement_annihilator", GPGSIds::achievement_annihilator},
      {"achievement_best_game_ever", GPGSIds::achievement_best_game_ever},
      {"achievement_insane_gamer", GPGSIds::achievement_insane_gamer},
      {"achievement_crime_commencer", GPGSIds::achievement_crime_commencer},
      {"achievement_century", GPGSIds::achievement_century},
      {"achievement_bug_fixer", GPGSIds::achievement_bug_fixer},
      {"achievement_noob", GPGSIds::achievement_noob},
      {"achievement_opportunist", GPGSIds::achievement_opportunist},
      {"achievement_i_love_this_game", GPGSIds::achievement_i_love_this_game},
      {"achievement_exterminator__the_last_man_standing",
       GPGSIds::achievement_exterminator__the_last_man_standing},
      {"achievement_survivor", GPGSIds::achievement_survivor},
      {"achievement_god_level_candidate", GPGSIds::achievement_god_level_candidate},
      {"leaderboard_best_of_the_best", GPGSIds::leaderboard_best_of_the_best},
      {"achievement_addicted", GPGSIds::achievement_addicted},
      {"achievement_god_level", GPGSIds::achievement_god_level},
      {"achievement_sharing_is_caring", GPGSIds::achievement_sharing_is_caring},
      {"achievement_killing_spree", GPGSIds::achievement_killing_spree},
  };
  // The capture has to exist before the load, or messages logged while reading the file would be
  // missed.
  engine::LogCapture log;
  const auto config = load_games_config(kShippedConfig);
  // GoogleTest evaluates the streamed message only on failure, that is when there is at least one
  // line, so front() is not called on an empty list.
  EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;

  // A fatal check, because the loop below indexes config.constants up to the size of the expected
  // list.
  ASSERT_EQ(config.constants.size(), constants.size());
  std::set<std::string> ids;
  for (std::size_t i = 0; i < constants.size(); ++i) {
    EXPECT_EQ(config.constants[i], constants[i].first) << "position " << i;
    EXPECT_EQ(config.id_of(constants[i].first), constants[i].second) << constants[i].first;
    ids.insert(constants[i].second);
  }
  // A set drops duplicates, so an identifier pasted twice would leave fewer than 18 entries.
  EXPECT_EQ(ids.size(), constants.size()) << "identifiers must be unique";
  // 17 achievements and 1 leaderboard account for the 18 constants above.
  EXPECT_EQ(config.achievements.size(), 17u);
  ASSERT_EQ(config.leaderboards.size(), 1u);
  EXPECT_FALSE(config.leaderboards[0].title.empty());
}

TEST(GamesConfig, ShippedKindsFollowHowTheGameReportsThem) {
  const auto config = load_games_config(kShippedConfig);
  // An identifier that is not found yields Standard with -1 steps. That pair matches none of the
  // expectations below, so a missing achievement fails its check instead of dereferencing null.
  auto kind_and_steps = [&](const char* id) {
    const auto* a = config.find_achievement(id);
    return a ? std::pair{a->kind, a->steps_to_unlock} : std::pair{AchievementKind::Standard, -1};
  };
  using enum AchievementKind;
  // Incremented by the game: play time in seconds, kills, and the 5-step test control.
  EXPECT_EQ(kind_and_steps(GPGSIds::achievement_i_love_this_game), std::pair(Incremental, 15));
  EXPECT_EQ(kind_and_steps(GPGSIds::achievement_addicted), std::pair(Incremental, 720));
  EXPECT_EQ(kind_and_steps(GPGSIds::achievement_best_game_ever), std::pair(Incremental, 3600));
  EXPECT_EQ(kind_and_steps(GPGSIds::achievement_crime_commencer), std::pair(Incremental, 10));
  EXPECT_EQ(kind_and_steps(GPGSIds::achievement_killing_spree), std::pair(Incremental, 50));
  EXPECT_EQ(kind_and_steps(GPGSIds::achievement_annihilator), std::pair(Incremental, 250));
  EXPECT_EQ(kind_and_steps(GPGSIds::achievement_exterminator__the_last_man_standing),
            std::pair(Incremental, 1000));
  EXPECT_EQ(kind_and_steps(GPGSIds::achievement_amateur).first, Incremental);
  // The control adds 5 steps at a time. A goal of 20 is met exactly by the fourth report, while 12
  // would be overshot by the third.
  EXPECT_EQ(kind_and_steps(GPGSIds::achievement_amateur).second % 5, 0);
  for (const char* id :
       {GPGSIds::achievement_insane_gamer, GPGSIds::achievement_century,
        GPGSIds::achievement_bug_fixer, GPGSIds::achievement_noob, GPGSIds::achievement_opportunist,
        GPGSIds::achievement_survivor, GPGSIds::achievement_god_level_candidate,
        GPGSIds::achievement_god_level, GPGSIds::achievement_sharing_is_caring})
    EXPECT_EQ(kind_and_steps(id), std::pair(Standard, 1)) << id;
}

}  // namespace
}  // namespace services::games
