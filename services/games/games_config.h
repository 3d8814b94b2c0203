#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/games/games_service.h"

namespace services::games {

struct AchievementConfig {
  std::string constant;  // `GPGSIds` constant name
  std::string id;
  std::string title;
  std::string description;
  AchievementKind kind = AchievementKind::Standard;
  std::int32_t steps_to_unlock = 1;  // always 1 for a standard achievement
};

struct LeaderboardConfig {
  std::string constant;
  std::string id;
  std::string title;
};

// The games service's configuration: which achievements and leaderboards
// exist, with their identifiers, texts and step counts, in the declaration
// order of `GPGSIds`.
struct GamesConfig {
  std::vector<AchievementConfig> achievements;
  std::vector<LeaderboardConfig> leaderboards;
  // The order of every constant (achievements and leaderboards together).
  std::vector<std::string> constants;
  std::optional<std::string> user_name;

  const AchievementConfig* find_achievement(std::string_view id) const;
  const LeaderboardConfig* find_leaderboard(std::string_view id) const;
  // The identifier behind a `GPGSIds` constant name, or "" when unknown.
  std::string id_of(std::string_view constant) const;
};

// Reads games.json. A missing or malformed file, or a bad entry, is logged as
// one error line each; what could be read is kept, so a broken file leaves
// the game running with fewer (or no) achievements rather than stopping it.
GamesConfig load_games_config(const std::filesystem::path& file);
// The same from JSON text, for tests and embedded defaults.
GamesConfig parse_games_config(std::string_view json_text, std::string_view source_name);

}  // namespace services::games
