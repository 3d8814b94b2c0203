#pragma once

#include "engine/runtime/engine.h"

// The clips the app synthesised at start-up, by the ids of its audio device.
// Without a bank (tests) every clip is -1 and sources stay silent.
struct SoundBank {
  int hit = -1;
  int revive = -1;
  int shot = -1;
  int music = -1;
};

namespace sounds {
inline int hit(engine::Engine& e) {
  auto* b = e.service<SoundBank>();
  return b ? b->hit : -1;
}
inline int revive(engine::Engine& e) {
  auto* b = e.service<SoundBank>();
  return b ? b->revive : -1;
}
inline int shot(engine::Engine& e) {
  auto* b = e.service<SoundBank>();
  return b ? b->shot : -1;
}
inline int music(engine::Engine& e) {
  auto* b = e.service<SoundBank>();
  return b ? b->music : -1;
}
}  // namespace sounds
