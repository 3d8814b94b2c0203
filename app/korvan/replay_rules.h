#pragma once

#include <optional>
#include <string>

#include "app/korvan/replay_session.h"
#include "engine/replay/replay_format.h"

namespace korvan {

// Why a replay cannot count for a score, or nothing: checked before it is
// played for verification, so a run played under settings no player has, or
// a file whose claims do not fit the frames it holds, is refused at once.
struct Refusal {
  std::string reason;  // one word kept with the submission ("development-mode", ...)
  std::string line;    // one line for the operator
};

// The most of a power-up a stored count may hold: far beyond what anyone
// taps into the store (50,000 taps of its largest pack), far below the
// 32-bit counts a hand-edited file can claim.
inline constexpr long kMostPowerUps = 1'000'000;
// The real time a run may spend beyond its score: the pause and revive
// menus, slow motion's longer seconds and the name typed at the end.
inline constexpr double kMostIdleSeconds = 6.0 * 3600;

// The rules of a run that counts: the game scene, no development mode or
// invulnerability, stored values the game itself can store, a start the
// game's own clock can be at, and an ending (when there is one) whose frame
// count, score and kills fit the frames in the file.
std::optional<Refusal> refuse_replay(const engine::replay::Replay& replay, const RunSetup& setup);

}  // namespace korvan
