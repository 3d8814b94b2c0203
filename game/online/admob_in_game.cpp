/*
 * Ends a run through the pause menu or the run controller, skipping absent references.
 */
#include "game/online/admob_in_game.h"

#include "game/core/pause_menu.h"
#include "game/core/player_spawner.h"

void AdmobInGame::ExitAds() {
  if (!pausemenu) return;
  pausemenu->Exit();
  pausemenu->SaveData();
}

void AdmobInGame::ExitAds2() {
  if (p) p->ExitToMenu();
}
