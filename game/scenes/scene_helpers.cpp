/*
 * Each late update polls animator booleans and applies them to an object's active state, the
 * camera zoom or a sprite's alpha, skipping the frame when a reference is missing.
 */
#include "game/scenes/scene_helpers.h"

#include <algorithm>

#include "engine/runtime/engine.h"
#include "engine/scene/components.h"
#include "game/core/names.h"

namespace scene_helpers {

void ShowWhile::late_update() {
  if (!animator || !target) return;
  const bool on = animator->get_bool(parameter);
  if (target->active_self() != on) target->set_active(on);
}

void CameraIntro::awake() {
  if (auto* cam = object().get<engine::Camera2D>()) cam->zoom = from;
}

void CameraIntro::late_update() {
  auto* cam = object().get<engine::Camera2D>();
  if (!cam || !animator || !animator->get_bool(names::anim::kStart)) return;
  t_ = std::min(seconds, t_ + engine().clock().unscaled_delta());
  // A zero duration jumps straight to the end zoom.
  const float u = seconds > 0 ? t_ / seconds : 1.0f;
  // Cubic ease-out: halfway gives 0.875, so a zoom from 1.35 is already near 1.04.
  const float ease = 1.0f - (1.0f - u) * (1.0f - u) * (1.0f - u);
  cam->zoom = from + (1.0f - from) * ease;
}

void GlowFader::late_update() {
  if (!animator || !sprite) return;
  const float dt = engine().clock().unscaled_delta();
  // Fade-in wins if both are set; with neither, alpha drops three times faster than in a fade-out.
  if (animator->get_bool(names::anim::kFadeIn))
    alpha_ = std::min(1.0f, alpha_ + dt * 3.0f);
  else if (animator->get_bool(names::anim::kFadeOut))
    alpha_ = std::max(0.0f, alpha_ - dt * 1.0f);
  else
    alpha_ = std::max(0.0f, alpha_ - dt * 3.0f);
  sprite->color.a = alpha_;
}

}  // namespace scene_helpers
