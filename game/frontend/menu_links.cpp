/*
 * Hands out one set of default addresses, built on the first call and shared.
 */
#include "game/frontend/menu_links.h"

const MenuLinks& menu_links(engine::Engine& /*engine*/) {
  static const MenuLinks defaults;
  return defaults;
}
