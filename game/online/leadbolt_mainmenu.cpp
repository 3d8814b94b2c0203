/*
 * Hides menu objects at once and lets a routine bring back the same ones, or only the second
 * panel, after a short wait. Offline, both entry points leave the menu untouched.
 */
#include "game/online/leadbolt_mainmenu.h"

#include "engine/platform/application.h"
#include "engine/runtime/engine.h"
#include "game/core/shown.h"

bool LeadboltMainmenu::online() {
  engine::Application* app = engine().application();
  return app && app->internet_reachable();
}

void LeadboltMainmenu::AdsLoad() {
  if (!online()) return;
  for (const engine::ObjectRef* o : {&optionmenu, &b1, &b2, &b3, &b4}) hide(*o);
  start_routine(show_options_again());
}

void LeadboltMainmenu::AdsLoad2() {
  if (!online()) return;
  hide(c1);
  hide(c2);
  hide(mainmenu);
  start_routine(move_to_second_panel());
}

engine::Routine LeadboltMainmenu::show_options_again() {
  co_await engine::wait_real_seconds(0);
  for (const engine::ObjectRef* o : {&optionmenu, &b1, &b2, &b3, &b4}) show(*o);
}

engine::Routine LeadboltMainmenu::move_to_second_panel() {
  co_await engine::wait_real_seconds(0);
  // Hides these two again, so they end up hidden even if something showed them during the wait.
  hide(c1);
  show(c2);
  hide(mainmenu);
}
