#pragma once

#include <string>

namespace korvan {

struct AppCore;

// The state a tester or a bot reads of the running game, as JSON: the
// scene, the clock, the score and power-ups, every object shown or not, the
// stored preferences, what the game asked of the platform and the games
// service (the script's `dump`; README's field list).
std::string dump_json(AppCore& app);

}  // namespace korvan
