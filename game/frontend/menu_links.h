#pragma once

// The addresses the main menu's link controls open. One accessor, so where
// the addresses come from (defaults today, the game's configuration file
// later) is decided in one place.
#include <string>

#include "game/frontend/share_links.h"

namespace engine {
class Engine;
}

struct MenuLinks {
  std::string privacy_policy = "https://korvan.example/privacy";        // the game's privacy policy
  std::string engine_policy = "https://korvan.example/engine-privacy";  // the engine's policy
  std::string rate_page = "https://korvan.example/rate";  // the game's own store page, to rate it
  share_links::LinkConfig share;  // the feed dialog, the tweet intent and the share-link target
};

// The addresses in use.
const MenuLinks& menu_links(engine::Engine& engine);
