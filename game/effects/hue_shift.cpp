/*
 * Recolours renderers and sprites from the game clock: each physics step turns the time multiplied
 * by `speed` into a hue, so the colour follows from the clock alone and no progress is stored.
 * HueShift and HueCycle gather their renderers once in awake and repaint that list; the two
 * background behaviours paint one sprite and take black as the sign that their run is over.
 */
#include "game/effects/hue_shift.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/runtime/engine.h"

namespace {

// The game time of this physics step, in seconds since the application started.
float step_time(const engine::Behaviour& b) {
  return static_cast<float>(b.engine().clock().time());
}

// Made by the same conversion as the sprite colours it is compared with.
const engine::Color kBlack = engine::hsv_to_rgb(0.0f, 0.0f, 0.0f);

void collect_renderers(engine::GameObject& o, std::vector<engine::Ref<engine::Renderer>>& out) {
  for (const auto& c : o.components()) {
    if (auto* r = dynamic_cast<engine::Renderer*>(c.get())) out.emplace_back(r);
  }
  for (engine::GameObject* child : o.transform().children()) {
    // An inactive child is skipped with its whole subtree, and since the list is built only in
    // awake, switching it on later does not add it.
    if (child->active()) collect_renderers(*child, out);
  }
}

}  // namespace

void HueShift::awake() {
  rend.clear();
  collect_renderers(object(), rend);
}

void HueShift::fixed_update() {
  const engine::Color c = engine::hsv_to_rgb(h * step_time(*this) * speed, s, v);
  for (const auto& renderer : rend) {
    if (engine::Renderer* x = renderer.get()) x->material.set_color(c);
  }
}

void HueCycle::awake() {
  rend.clear();
  collect_renderers(object(), rend);
}

void HueCycle::fixed_update() {
  float hue = h * step_time(*this) * speed;
  // Keeps the fraction only, so 2.3 becomes 0.3 and -0.25 becomes 0.75.
  hue -= std::floor(hue);
  const engine::Color c = engine::hsv_to_rgb(hue, s, v);
  for (const auto& renderer : rend) {
    if (engine::Renderer* x = renderer.get()) x->material.set_color(c);
  }
}

void BackgroundHueShift::fixed_update() {
  engine::SpriteRenderer* sprite = r.get();
  if (!sprite) return;
  sprite->color = engine::hsv_to_rgb(step_time(*this) * speed, 0.8f, 1.0f);
  // With saturation 0.8 and value 1, black appears only once the hue has left the wheel: at speed
  // 0.05, after 20 seconds.
  if (engine::colors_equal(sprite->color, kBlack)) object().set_active(false);
}

void BackgroundHueShift2::awake() {
  if (engine::SpriteRenderer* sprite = r.get())
    sprite->color = engine::hsv_to_rgb(0.0f, 0.87f, 1.0f);
}

void BackgroundHueShift2::fixed_update() {
  engine::SpriteRenderer* sprite = r.get();
  if (!sprite) return;
  sprite->color = engine::hsv_to_rgb(-(step_time(*this) * speed), 0.8f, 1.0f);
  if (engine::colors_equal(sprite->color, kBlack)) {
    engine::log_info("bg1active");
    if (engine::GameObject* next = bg1.get()) next->set_active(true);
    object().set_active(false);
  }
}
