#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "app/korvan/replay_session.h"

namespace korvan {

struct AppCore;

// --replay and --verify-replay: the file read, then verified headless (exit
// 0 verified, 1 a mismatch, 2 a bad file, 4 another build's), played
// headless before --script, or shown in the replay viewer. The engine is
// set up here, on a temporary folder of the replay's own.
int run_replay_mode(AppCore& app);

// Reads `bytes` and, headless, plays them through (verify: checking the
// build first); in the window only sets up for the viewer. `replay` holds
// what was read once the engine is set up.
VerifyReport play_bytes(AppCore& app, std::span<const std::uint8_t> bytes, bool verify,
                        std::optional<engine::replay::Replay>& replay);

}  // namespace korvan
