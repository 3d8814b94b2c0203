/*
 * Flips the hold-to-fire setting in the shared game configuration, stores the choice as 1 or 0,
 * and redraws the caption from the configuration.
 */
#include "game/frontend/hold_to_fire_option.h"

#include "engine/prefs/preferences.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "game/core/game_config.h"
#include "game/core/names.h"

std::string_view HoldToFireOption::caption_for(bool on) {
  return on ? "HOLD TO FIRE: ON" : "HOLD TO FIRE: OFF";
}

void HoldToFireOption::awake() {
  show();
}

void HoldToFireOption::Toggle() {
  auto* config = engine().service<GameConfig>();
  // Without a configuration nothing is flipped or stored, and the caption reads OFF.
  if (!config) return;
  config->hold_to_fire = !config->hold_to_fire;
  engine().prefs().set_int(names::pref::kHoldToFire, config->hold_to_fire ? 1 : 0);
  show();
}

void HoldToFireOption::show() {
  const auto* config = engine().service<GameConfig>();
  if (engine::Text* t = caption.get())
    t->text = std::string(caption_for(config && config->hold_to_fire));
}
