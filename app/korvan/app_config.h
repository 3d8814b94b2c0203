#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvan {

// Configuration of the application, from compiled-in defaults, then a config
// file, then the environment, then flags (each overrides the one before).
struct AppConfig {
  // The cloud database: a local file (the embedded default) or a server URL.
  std::string database_url = "sqlite:cloud_database.sqlite3";
  std::optional<std::string> user_name;
  std::filesystem::path games_config;
  // Keys of the actions "fire", "swap", "pause", "slow" and "double", by name
  // ("Space", "J", "Escape"...); an action not given keeps its defaults.
  std::map<std::string, std::vector<std::string>> keys;
  // Addresses that replace game/config/links.json's, by name ("links":
  // {"share_target": "https://..."}); see the README.
  std::map<std::string, std::string> links;
};

// Reads `file` (JSON: {"database_url": "...", "user_name": "..."}) when it
// exists, then KORVAN_DATABASE_URL and KORVAN_USER_NAME.
AppConfig load_app_config(const std::filesystem::path& file);

// The address with any password replaced by "***", for log lines.
std::string redact_url(const std::string& url);

// Where the games-service configuration is: KORVAN_GAMES_CONFIG, beside the
// executable, or the source tree's game/config/games.json.
std::filesystem::path find_games_config(const std::filesystem::path& executable);

// Where the game's addresses are: KORVAN_LINKS_CONFIG, beside the executable,
// or the source tree's game/config/links.json.
std::filesystem::path find_links_config(const std::filesystem::path& executable);

}  // namespace korvan
