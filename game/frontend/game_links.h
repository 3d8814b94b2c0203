#pragma once

// The addresses the game opens: the menu's four pages and the share links'
// values. game/config/links.json holds the defaults; korvan.json's "links"
// object overrides any of them. A value without a scheme ("docs/PRIVACY.md")
// is a document of the game: a path relative to the file that gives it,
// opened as a file:// address.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "game/frontend/share_links.h"

namespace engine {
class Engine;
}

struct GameLinks {
  std::string privacy_policy;                             // `Privacypolicy`: the game's policy
  std::string engine_policy;                              // `EnginePolicy`: the engine's policy
  std::string rate_page = "https://korvan.example/rate";  // `RateNow`: the game's store page
  // `QUIMBEL` opens share.target, the store page the share links carry;
  // share also holds the feed dialog, its app id and picture, and the tweet
  // intent.
  share_links::LinkConfig share;
};

namespace game_links {

// The settings' names, as links.json and korvan.json's "links" write them.
inline constexpr std::string_view kPrivacyPolicy = "privacy_policy";
inline constexpr std::string_view kEnginePolicy = "engine_policy";
inline constexpr std::string_view kRatePage = "rate_page";
inline constexpr std::string_view kShareTarget = "share_target";
inline constexpr std::string_view kFeedDialog = "feed_dialog";
inline constexpr std::string_view kAppId = "app_id";
inline constexpr std::string_view kPicture = "picture";
inline constexpr std::string_view kTweetIntent = "tweet_intent";

// The built-in values: LinkConfig's, and PRIVACY.md in `folder` (where the
// install puts it beside links.json) for both policies.
GameLinks defaults(const std::filesystem::path& folder = {});

// Sets one value by its name; `base` is the folder relative document paths
// start from. False (and one log line naming it) for an unknown name.
bool set(GameLinks& links, std::string_view name, const std::string& value,
         const std::filesystem::path& base, const std::string& origin);

// Every value of a JSON object's text; one log line for each unknown name
// and each value that is not a text. The file's own folder is the base.
void read_json(GameLinks& links, std::string_view json_text, const std::filesystem::path& base,
               const std::string& origin);

// The defaults: links.json read from `file` (its absence or a damaged file
// is one log line, and the built-in values of LinkConfig and these stand).
GameLinks load(const std::filesystem::path& file);

// Overrides by name, e.g. korvan.json's "links".
void apply(GameLinks& links, const std::map<std::string, std::string>& values,
           const std::filesystem::path& base, const std::string& origin);

// The addresses every scene opens: the ones the program provided (links.json
// and korvan.json), else the built-in values.
const GameLinks& in_use(engine::Engine& engine);

}  // namespace game_links
