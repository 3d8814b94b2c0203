/*
 * Checks that a faulty games config never fails as a whole: a bad entry costs itself and one log
 * line, and a missing or malformed file gives an empty config and one log line.
 */
#include "services/games/games_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"

namespace services::games {
namespace {

TEST(GamesConfig, BadEntriesAreSkippedWithOneLineEachAndTheRestKept) {
  engine::LogCapture log;
  const auto config = parse_games_config(R"({
    "user_name": "Ada",
    "entries": [
      {"constant": "achievement_a", "id": "A", "kind": "standard", "title": "A"},
      {"constant": "achievement_b", "id": "B", "kind": "incremental"},
      {"constant": "achievement_c", "id": "C", "kind": "incremental", "steps_to_unlock": 0},
      {"constant": "achievement_d", "id": "A", "kind": "standard"},
      {"constant": "achievement_e", "id": "E", "kind": "shiny"},
      {"id": "F", "kind": "standard"},
      {"constant": "achievement_g", "id": "G", "kind": "incremental", "steps_to_unlock": 7}
    ]})",
                                         "test");
  // B has no step count, C has zero steps, D repeats the id "A", E has an unknown kind and F has
  // no constant. That makes five dropped entries and five lines, and leaves A and G, so index 1 is
  // G with its 7 steps.
  ASSERT_EQ(config.achievements.size(), 2u);
  EXPECT_EQ(config.achievements[0].id, "A");
  EXPECT_EQ(config.achievements[1].steps_to_unlock, 7);
  EXPECT_EQ(config.user_name, "Ada");
  EXPECT_EQ(log.lines().size(), 5u);
}

TEST(GamesConfig, MissingOrBrokenFileGivesAnEmptyConfigAndAnError) {
  engine::LogCapture log;
  EXPECT_TRUE(load_games_config("/nonexistent/games.json").achievements.empty());
  EXPECT_TRUE(parse_games_config("{not json", "broken").achievements.empty());
  EXPECT_EQ(log.lines().size(), 2u);
}

}  // namespace
}  // namespace services::games
