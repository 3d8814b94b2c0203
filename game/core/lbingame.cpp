#include "game/core/lbingame.h"

#include "engine/core/world.h"

lbingame* lbingame::instance = nullptr;

void lbingame::awake() {
  if (instance == nullptr) {
    instance = this;
    revive = true;
    adsfailed = false;
    world().mark_persistent(object());
  } else if (&instance->object() != &object()) {
    world().destroy(object());
  }
}

void lbingame::on_destroy() {
  // An engine that shuts down takes its flag holder with it; the next engine
  // (a test, a restarted app) starts without one.
  if (instance == this) instance = nullptr;
}
