/*
 * Shows a notice once, at awake, if the platform reports no connection; without an application
 * object nothing is shown.
 */
#include "game/online/leadbolt_ingame.h"

#include "engine/platform/application.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "game/core/shown.h"

void LeadboltIngame::awake() {
  engine::Application* app = engine().application();
  if (!app || app->internet_reachable()) return;
  show(text);
  if (t) t->set_text("Check your internet connection and try again !!");
}
