/*
 * Guards the game clock: a request for a scale above 0 is dropped while the run is held.
 */
#include "game/core/run_clock.h"

#include "engine/runtime/engine.h"
#include "game/core/player_spawner.h"
#include "game/core/shown.h"

bool run_stopped(const PlayerSpawner* run) {
  if (!run) return false;
  const bool turret_down = run->player && !run->player->active_self();
  return shown_self(run->pausemenu) || shown_self(run->revivemenu) || turret_down;
}

void request_time_scale(engine::Engine& engine, const PlayerSpawner* run, float scale) {
  // The refused scale is not remembered, so the caller has to ask again once nothing holds the
  // run.
  if (scale > 0.0f && run_stopped(run)) return;
  engine.clock().set_time_scale(scale);
}

void request_time_scale(engine::Engine& engine, const engine::Ref<PlayerSpawner>& run,
                        float scale) {
  request_time_scale(engine, run.get(), scale);
}
