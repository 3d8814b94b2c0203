#pragma once

// The games service's identifiers for the game's achievements and its one
// leaderboard. The values are the games service's configuration and must match
// the "id" of the same constant in game/config/games.json (a test checks).
struct GPGSIds {
  static constexpr const char* achievement_amateur = "CgkIqPvYy7sMEAIQAQ";
  static constexpr const char* achievement_annihilator = "CgkIqPvYy7sMEAIQAg";
  static constexpr const char* achievement_best_game_ever = "CgkIqPvYy7sMEAIQAw";
  static constexpr const char* achievement_insane_gamer = "CgkIqPvYy7sMEAIQBA";
  static constexpr const char* achievement_crime_commencer = "CgkIqPvYy7sMEAIQBQ";
  static constexpr const char* achievement_century = "CgkIqPvYy7sMEAIQBg";
  static constexpr const char* achievement_bug_fixer = "CgkIqPvYy7sMEAIQBw";
  static constexpr const char* achievement_noob = "CgkIqPvYy7sMEAIQCA";
  static constexpr const char* achievement_opportunist = "CgkIqPvYy7sMEAIQCQ";
  static constexpr const char* achievement_i_love_this_game = "CgkIqPvYy7sMEAIQCg";
  static constexpr const char* achievement_exterminator__the_last_man_standing =
      "CgkIqPvYy7sMEAIQCw";
  static constexpr const char* achievement_survivor = "CgkIqPvYy7sMEAIQDA";
  static constexpr const char* achievement_god_level_candidate = "CgkIqPvYy7sMEAIQDQ";
  static constexpr const char* leaderboard_best_of_the_best = "CgkIqPvYy7sMEAIQDg";
  static constexpr const char* achievement_addicted = "CgkIqPvYy7sMEAIQDw";
  static constexpr const char* achievement_god_level = "CgkIqPvYy7sMEAIQEA";
  static constexpr const char* achievement_sharing_is_caring = "CgkIqPvYy7sMEAIQEQ";
  static constexpr const char* achievement_killing_spree = "CgkIqPvYy7sMEAIQEg";
};
