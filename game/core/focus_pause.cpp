/*
 * Two triggers, the application's pause callback and a per-frame look at the pad count, both end
 * in pause_run, which alone decides whether there is a run to pause.
 */
#include "game/core/focus_pause.h"

#include "engine/input/input.h"
#include "engine/runtime/engine.h"
#include "game/core/game_config.h"
#include "game/core/player_spawner.h"

void FocusPause::on_application_pause(bool paused) {
  if (!paused) return;  // coming back leaves the menu open: the player resumes
  if (const auto* config = engine().service<GameConfig>(); config && !config->pause_on_focus_loss)
    return;
  pause_run();
}

void FocusPause::update() {
  if (engine().input().pad_change() < 0) pause_run();
}

// An unset menu reference counts as closed.
void FocusPause::pause_run() {
  PlayerSpawner* spawner = run.get();
  if (!spawner) return;
  const auto open = [](const engine::ObjectRef& o) { return o && o->active(); };
  if (open(pausemenu) || open(revivemenu)) return;
  spawner->Exit();
}
