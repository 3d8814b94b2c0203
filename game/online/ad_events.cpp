/*
 * Passes an advertising event on as a revive, ignoring its text.
 */
#include "game/online/ad_events.h"

#include "game/core/player_spawner.h"

void AdEvents::onAppLovinEventReceived(std::string_view /*e*/) {
  if (p) p->ReviveOn();
}
