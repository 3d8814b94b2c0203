#pragma once

#include "engine/core/object.h"

namespace engine {
class Engine;
}  // namespace engine
class PlayerSpawner;

// Who may restart the clock: while a screen that stops the run is open (the
// pause menu, the revive menu with its run end) or the turret is down, only
// closing that screen, or the turret's return, sets the time scale above 0.
// Every place that sets the scale asks here; a scale of 0 is always allowed.
// Without a run controller (a scene that has none) nothing holds the clock.
bool run_stopped(const PlayerSpawner* run);
void request_time_scale(engine::Engine& engine, const PlayerSpawner* run, float scale);

void request_time_scale(engine::Engine& engine, const engine::Ref<PlayerSpawner>& run, float scale);
