#include "game/core/turret_revive.h"

#include "engine/physics/physics.h"
#include "engine/scene/components.h"

namespace {
constexpr float kBlinkInterval = 0.2f;  // real seconds per blink phase
}  // namespace

void TurretLook::show(bool visible) const {
  if (!sprite) return;
  if (!visible) {
    sprite->color = engine::Color::clear();
  } else if (reference) {
    // Read at each blink, so a colour effect on the reference is followed.
    sprite->color = reference->color;
  }
}

engine::Routine revive_turret(float lead_seconds, std::function<void()> bring_back,
                              TurretLook look) {
  co_await engine::wait_real_seconds(lead_seconds);
  bring_back();
  co_await engine::wait_real_seconds(kBlinkInterval);
  for (int step = 2; step <= 10; ++step) {
    look.show(step % 2 == 0);
    co_await engine::wait_real_seconds(kBlinkInterval);
  }
  if (look.collider) look.collider->set_trigger(false);
}
