/*
 * Holds the state behind several scene components: named parameters for animators and materials,
 * points for lines, and a tween that follows an animator's bool. Parameters sit in lists searched
 * by name, where setting adds a missing entry and reading one gives false or zero.
 */
#include "engine/scene/components.h"

#include <algorithm>

#include "engine/core/world.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"

namespace engine {

void Animator::set_bool(std::string_view name, bool value) {
  for (auto& [k, v] : params_) {
    if (k == name) {
      v = value;
      return;
    }
  }
  params_.emplace_back(std::string(name), value);
}

bool Animator::get_bool(std::string_view name) const {
  for (const auto& [k, v] : params_) {
    if (k == name) return v;
  }
  return false;
}

void Material::set_float(std::string_view name, float value) {
  for (auto& [k, v] : params_) {
    if (k == name) {
      v = value;
      return;
    }
  }
  params_.emplace_back(std::string(name), value);
}

float Material::get_float(std::string_view name) const {
  for (const auto& [k, v] : params_) {
    if (k == name) return v;
  }
  return 0.0f;
}

bool Material::has(std::string_view name) const {
  for (const auto& [k, v] : params_) {
    if (k == name) return true;
  }
  return false;
}

void LineRenderer::set_position_count(int count) {
  points_.resize(count > 0 ? static_cast<std::size_t>(count) : 0u);
}

void LineRenderer::set_positions(std::span<const Vec3> points) {
  // The point count stays as set_position_count() left it: three points given to a line of two
  // copy only the first two.
  const std::size_t n = std::min(points.size(), points_.size());
  std::copy_n(points.begin(), n, points_.begin());
}

void LineRenderer::copy_settings_from(const LineRenderer& other) {
  material = other.material;
  order = other.order;
  enabled = other.enabled;
  use_world_space = other.use_world_space;
  width_multiplier = other.width_multiplier;
  color = other.color;
}

void AnimatorTween::awake() {
  // Starts at the end matching the parameter, so a panel that is already on doesn't animate in.
  t_ = animator && animator->get_bool(parameter) ? 1.0f : 0.0f;
  apply();
}

void AnimatorTween::late_update() {
  const bool want = animator && animator->get_bool(parameter);
  // With seconds 0.5 and a delta of 0.1 the step is 0.2; zero or negative seconds finish in one
  // step.
  const float step = seconds > 0 ? engine().clock().unscaled_delta() / seconds : 1.0f;
  t_ = want ? std::min(1.0f, t_ + step) : std::max(0.0f, t_ - step);
  apply();
}

void AnimatorTween::apply() {
  GameObject* o = target.get();
  if (!o) return;
  const bool want = animator && animator->get_bool(parameter);
  if (hide_when_off) {
    // The target stays active until t_ reaches 0, otherwise the way out would never be seen.
    const bool show = want || t_ > 0.0f;
    if (o->active_self() != show) o->set_active(show);
  }
  auto* e = o->get<UIElement>();
  if (!e) return;
  // Ease out on the way in, ease in on the way out: the panel settles softly.
  const float u = 1.0f - (1.0f - t_) * (1.0f - t_);
  // At t_ = 0.5, u is 0.75, so an alpha going from 0 to 1 stands at 0.75.
  e->anchored_position = off.position + (on.position - off.position) * u;
  e->scale = off.scale + (on.scale - off.scale) * u;
  e->alpha = off.alpha + (on.alpha - off.alpha) * u;
}

}  // namespace engine
