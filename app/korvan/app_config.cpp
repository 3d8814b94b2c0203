#include "app/korvan/app_config.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"

namespace korvan {

AppConfig load_app_config(const std::filesystem::path& file) {
  AppConfig c;
  std::error_code ec;
  if (!file.empty() && std::filesystem::exists(file, ec)) {
    std::ifstream in(file);
    const auto j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
      engine::log_error("Config file " + file.string() + " is not a JSON object; using defaults");
    } else {
      if (j.contains("database_url") && j["database_url"].is_string())
        c.database_url = j["database_url"];
      if (j.contains("user_name") && j["user_name"].is_string())
        c.user_name = j["user_name"].get<std::string>();
      if (j.contains("keys") && j["keys"].is_object()) {
        for (const auto& [action, list] : j["keys"].items()) {
          if (!list.is_array()) continue;
          std::vector<std::string> names;
          for (const auto& k : list) {
            if (k.is_string()) names.push_back(k.get<std::string>());
          }
          c.keys[action] = std::move(names);
        }
      }
      if (j.contains("links") && j["links"].is_object()) {
        for (const auto& [name, value] : j["links"].items()) {
          if (value.is_string())
            c.links[name] = value.get<std::string>();
          else
            engine::log_error("Config file " + file.string() + ": \"links." + name +
                              "\" must be a text; ignored");
        }
      }
    }
  }
  if (const char* v = std::getenv("KORVAN_DATABASE_URL"); v && *v) c.database_url = v;
  if (const char* v = std::getenv("KORVAN_USER_NAME"); v && *v) c.user_name = std::string(v);
  return c;
}

std::string redact_url(const std::string& url) {
  // scheme://user:password@host...
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const auto at = url.find('@', scheme + 3);
  if (at == std::string::npos) return url;
  const auto colon = url.find(':', scheme + 3);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon + 1) + "***" + url.substr(at);
}

std::filesystem::path find_games_config(const std::filesystem::path& executable) {
  if (const char* v = std::getenv("KORVAN_GAMES_CONFIG"); v && *v) return v;
  std::error_code ec;
  auto beside = executable.parent_path() / "games.json";
  if (std::filesystem::exists(beside, ec)) return beside;
  return std::filesystem::path(KORVAN_SOURCE_DIR) / "game" / "config" / "games.json";
}

std::filesystem::path find_links_config(const std::filesystem::path& executable) {
  if (const char* v = std::getenv("KORVAN_LINKS_CONFIG"); v && *v) return v;
  std::error_code ec;
  auto beside = executable.parent_path() / "links.json";
  if (std::filesystem::exists(beside, ec)) return beside;
  return std::filesystem::path(KORVAN_SOURCE_DIR) / "game" / "config" / "links.json";
}

}  // namespace korvan
