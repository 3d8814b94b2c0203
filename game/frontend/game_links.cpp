/*
 * Builds the set of addresses the game uses by laying sources over built-in values: defaults fills
 * in both policy pages, load reads a JSON file over them, and apply puts a map of names and values
 * over an existing set. Both end in set, so whichever runs later wins for a name. Unknown names,
 * values that are not text and unreadable files are logged and leave the earlier values standing.
 * in_use picks the set registered with the engine, or else the built-in one.
 */
#include "game/frontend/game_links.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "engine/core/log.h"
#include "engine/platform/application.h"
#include "engine/runtime/engine.h"

namespace game_links {

namespace {

// An address with a scheme stays as it is; anything else is a file.
std::string resolve(const std::string& value, const std::filesystem::path& base) {
  // An empty value must stay empty; joined to the base it would become the address of the folder
  // itself.
  if (value.find("://") != std::string::npos || value.empty()) return value;
  std::filesystem::path p(value);
  if (p.is_relative()) p = base / p;
  std::error_code ec;
  // Unlike a strict canonical path, this accepts a file that does not exist yet; if it still
  // fails, the path is only tidied as text, without looking at the disk.
  const auto absolute = std::filesystem::weakly_canonical(p, ec);
  return engine::file_url(ec ? p.lexically_normal() : absolute);
}

}  // namespace

GameLinks defaults(const std::filesystem::path& folder) {
  GameLinks links;
  std::error_code ec;
  std::filesystem::path policy = std::filesystem::absolute(folder / "PRIVACY.md", ec);
  if (ec) policy = folder / "PRIVACY.md";
  links.privacy_policy = engine::file_url(policy);
  // Both policies start on the same document, and a later source may set either one alone.
  links.engine_policy = links.privacy_policy;
  return links;
}

bool set(GameLinks& links, std::string_view name, const std::string& value,
         const std::filesystem::path& base, const std::string& origin) {
  // Stays null when no name matches, which is how an unknown link is told apart below.
  std::string* slot = nullptr;
  bool document = false;
  if (name == kPrivacyPolicy) {
    slot = &links.privacy_policy;
    document = true;
  } else if (name == kEnginePolicy) {
    slot = &links.engine_policy;
    document = true;
  } else if (name == kRatePage) {
    slot = &links.rate_page;
  } else if (name == kShareTarget) {
    slot = &links.share.target;
  } else if (name == kFeedDialog) {
    slot = &links.share.feed_dialog;
  } else if (name == kAppId) {
    slot = &links.share.app_id;
  } else if (name == kPicture) {
    slot = &links.share.picture;
  } else if (name == kTweetIntent) {
    slot = &links.share.tweet_intent;
  }
  if (!slot) {
    engine::log_error(origin + ": unknown link \"" + std::string(name) + "\"; ignored");
    return false;
  }
  // Only the two policy pages may be documents of the game; the share
  // values go into other people's addresses as they are.
  *slot = document ? resolve(value, base) : value;
  return true;
}

void read_json(GameLinks& links, std::string_view json_text, const std::filesystem::path& base,
               const std::string& origin) {
  // The last argument turns exceptions off, so malformed text comes back as a discarded value,
  // tested next.
  const auto j = nlohmann::json::parse(json_text.begin(), json_text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    engine::log_error(origin + ": not a JSON object; the built-in links are used");
    return;
  }
  for (const auto& [name, value] : j.items()) {
    // One bad entry costs only itself; the loop goes on with the others.
    if (!value.is_string()) {
      engine::log_error(origin + ": link \"" + name + "\" must be a text, not " +
                        value.type_name() + "; ignored");
      continue;
    }
    set(links, name, value.get<std::string>(), base, origin);
  }
}

GameLinks load(const std::filesystem::path& file) {
  // The links file's own folder is the base for the default policy and for relative entries alike:
  // for data/links.json both look in data.
  GameLinks links = defaults(file.parent_path());
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    engine::log_error("Links " + file.string() + " cannot be read; the built-in links are used");
    return links;
  }
  std::stringstream text;
  text << in.rdbuf();
  read_json(links, text.str(), file.parent_path(), "Links " + file.string());
  return links;
}

void apply(GameLinks& links, const std::map<std::string, std::string>& values,
           const std::filesystem::path& base, const std::string& origin) {
  // The result of set is not needed: it logs an unknown name itself, and the remaining values
  // still apply.
  for (const auto& [name, value] : values) set(links, name, value, base, origin);
}

const GameLinks& in_use(engine::Engine& engine) {
  if (const GameLinks* links = engine.service<GameLinks>()) return *links;
  // Made once, on the first call that finds no registered set, and kept until the program ends, so
  // the returned reference stays valid.
  static const GameLinks kBuiltIn = defaults();
  return kBuiltIn;
}

}  // namespace game_links
