#pragma once

#include <cstdint>

namespace engine {
class Engine;
}

namespace korvan {

// A digest of what a run's outcome depends on: the clocks of the level, the
// time scale, the score label, the kills, the turret's angle and every
// enemy's and bullet's place and turn. A replay stores one every second and
// a playback compares them, so a simulation that drifts is caught where it
// starts, not only at the final score.
std::uint32_t run_state_digest(engine::Engine& engine);

}  // namespace korvan
