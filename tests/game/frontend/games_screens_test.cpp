/*
 * Checks how group_achievements sorts a flat list of achievement views into titled groups for
 * display. The views carry nothing but a name, so both the group and the place inside it have to
 * follow from that name. The order of the groups is fixed, and an unknown achievement falls into
 * the last one.
 */
#include "game/frontend/games_screens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using services::games::AchievementView;

// Title and constant are the same text; the remaining fields keep their defaults, so no step count
// is there to sort by.
AchievementView view(const std::string& constant) {
  AchievementView v;
  v.constant = constant;
  v.title = constant;
  return v;
}

TEST(AchievementGroups, KillsSurvivalPlayTimeThenTheRestEachByItsGoal) {
  // Given in the service's own order (as games.json lists them), with one
  // achievement the game does not place.
  std::vector<AchievementView> list;
  for (const char* c :
       {"achievement_amateur", "achievement_annihilator", "achievement_best_game_ever",
        "achievement_insane_gamer", "achievement_crime_commencer", "achievement_century",
        "achievement_bug_fixer", "achievement_noob", "achievement_opportunist",
        "achievement_i_love_this_game", "achievement_exterminator__the_last_man_standing",
        "achievement_survivor", "achievement_god_level_candidate", "achievement_addicted",
        "achievement_god_level", "achievement_sharing_is_caring", "achievement_killing_spree",
        "achievement_something_new"})
    list.push_back(view(c));
  // The first three groups differ from the input order: achievement_annihilator is given early but
  // follows the two smaller kill goals. OTHER keeps the input order, which puts the unplaced
  // achievement_something_new last.
  const std::vector<std::pair<std::string, std::vector<std::string>>> want = {
      {"KILLS",
       {"achievement_crime_commencer", "achievement_killing_spree", "achievement_annihilator",
        "achievement_exterminator__the_last_man_standing"}},
      {"SURVIVAL",
       {"achievement_survivor", "achievement_century", "achievement_insane_gamer",
        "achievement_god_level_candidate", "achievement_god_level"}},
      {"PLAY TIME",
       {"achievement_i_love_this_game", "achievement_addicted", "achievement_best_game_ever"}},
      {"OTHER",
       {"achievement_amateur", "achievement_bug_fixer", "achievement_noob",
        "achievement_opportunist", "achievement_sharing_is_caring", "achievement_something_new"}},
  };
  const auto groups = group_achievements(list);
  ASSERT_EQ(groups.size(), want.size());
  for (std::size_t g = 0; g < want.size(); ++g) {
    EXPECT_EQ(groups[g].title, want[g].first);
    std::vector<std::string> got;
    for (const AchievementView* a : groups[g].items) got.push_back(a->constant);
    EXPECT_EQ(got, want[g].second) << want[g].first;
  }
  // Groups with nothing in them are left out.
  const auto few = group_achievements({view("achievement_noob"), view("achievement_century")});
  // The items are pointers and the list passed in was a temporary, so only the group count and
  // titles are read here.
  ASSERT_EQ(few.size(), 2u);
  // achievement_noob was given first, yet its group comes last.
  EXPECT_EQ(few[0].title, "SURVIVAL");
  EXPECT_EQ(few[1].title, "OTHER");
}

}  // namespace
