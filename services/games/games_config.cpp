/*
 * Turns the games JSON into lists that the lookups scan from front to back. Loading reads the
 * whole file into memory and hands the text to the parser, which checks it from the outside in: a
 * bad root or a missing list ends parsing early, while a bad entry is logged and passed over.
 * Callers get a config in each of these cases, possibly an empty one, and not an error.
 */
#include "services/games/games_config.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "engine/core/log.h"

namespace services::games {

// The result points into the list, so it is valid only while the config lives and the list stays
// unchanged.
const AchievementConfig* GamesConfig::find_achievement(std::string_view id) const {
  for (const auto& a : achievements)
    if (a.id == id) return &a;
  return nullptr;
}

const LeaderboardConfig* GamesConfig::find_leaderboard(std::string_view id) const {
  for (const auto& l : leaderboards)
    if (l.id == id) return &l;
  return nullptr;
}

std::string GamesConfig::id_of(std::string_view constant) const {
  for (const auto& a : achievements)
    if (a.constant == constant) return a.id;
  for (const auto& l : leaderboards)
    if (l.constant == constant) return l.id;
  return {};
}

namespace {

// A field of another type reads like a missing one, so an "id" written as a number gets its entry
// skipped for lacking an id.
std::string text_field(const nlohmann::json& entry, const char* name) {
  const auto it = entry.find(name);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

GamesConfig parse_games_config(std::string_view json_text, std::string_view source_name) {
  GamesConfig config;
  const std::string source(source_name);
  // With exceptions off, malformed text gives a discarded value instead of a throw; the check
  // below depends on that.
  const auto root = nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded() || !root.is_object()) {
    engine::log_error("games config " + source +
                      " is not a JSON object; no achievements are known");
    return config;
  }
  if (const auto it = root.find("user_name");
      it != root.end() && it->is_string() && !it->get<std::string>().empty())
    config.user_name = it->get<std::string>();

  const auto entries = root.find("entries");
  if (entries == root.end() || !entries->is_array()) {
    engine::log_error("games config " + source +
                      " has no \"entries\" list; no achievements are known");
    return config;
  }
  std::set<std::string> seen_ids;
  std::set<std::string> seen_constants;
  for (const auto& entry : *entries) {
    if (!entry.is_object()) {
      engine::log_error("games config " + source + ": an entry is not an object; skipped");
      continue;
    }
    const std::string constant = text_field(entry, "constant");
    const std::string id = text_field(entry, "id");
    const std::string kind = text_field(entry, "kind");
    if (constant.empty() || id.empty()) {
      engine::log_error("games config " + source +
                        ": an entry lacks \"constant\" or \"id\"; skipped");
      continue;
    }
    // The first entry wins. Its id and constant are claimed before its kind is checked, so an
    // entry skipped further down still blocks later ones that reuse them.
    if (!seen_ids.insert(id).second || !seen_constants.insert(constant).second) {
      engine::log_error("games config " + source + ": duplicate entry " + constant + "; skipped");
      continue;
    }
    if (kind == "leaderboard") {
      config.leaderboards.push_back({constant, id, text_field(entry, "title")});
      config.constants.push_back(constant);
      continue;
    }
    AchievementConfig achievement{constant,
                                  id,
                                  text_field(entry, "title"),
                                  text_field(entry, "description"),
                                  AchievementKind::Standard,
                                  1};
    if (kind == "incremental") {
      achievement.kind = AchievementKind::Incremental;
      const auto steps = entry.find("steps_to_unlock");
      // The type is tested before the number is read. The upper bound keeps the cast below
      // lossless: 2147483647 passes, 2147483648 is refused.
      if (steps == entry.end() || !steps->is_number_integer() || steps->get<std::int64_t>() < 1 ||
          steps->get<std::int64_t>() > INT32_MAX) {
        engine::log_error("games config " + source + ": " + constant +
                          " needs a positive whole \"steps_to_unlock\"; skipped");
        continue;
      }
      achievement.steps_to_unlock = static_cast<std::int32_t>(steps->get<std::int64_t>());
    } else if (kind != "standard") {
      engine::log_error("games config " + source + ": " + constant + " has unknown kind \"" + kind +
                        "\"; skipped");
      continue;
    }
    config.achievements.push_back(std::move(achievement));
    // Reached only by accepted achievements, so the constants list never names a skipped entry.
    config.constants.push_back(constant);
  }
  return config;
}

GamesConfig load_games_config(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    engine::log_error("cannot read games config " + file.string() + "; no achievements are known");
    return {};
  }
  std::ostringstream text;
  text << in.rdbuf();
  return parse_games_config(text.str(), file.string());
}

}  // namespace services::games
