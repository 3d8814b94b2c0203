/*
 * Sums fading, noise-driven shakes into one offset and one angle per frame. shake_once() adds a
 * shake; late_update() ages each one, adds its share, drops the finished ones and writes the
 * offset to the object's Camera2D, if it has one. The angle is only kept for callers to read.
 */
#include "engine/scene/camera_shake.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/random.h"
#include "engine/runtime/engine.h"
#include "engine/scene/components.h"

namespace engine {

float smooth_noise(float x) {
  // Unsigned, so the hash wraps instead of overflowing (undefined for int).
  auto hash = [](int i) {
    std::uint32_t n = static_cast<std::uint32_t>(i);
    n = (n << 13) ^ n;
    // The mask leaves 0 to 2^31 - 1, so the result runs from 1 down to -1.
    return 1.0f - static_cast<float>((n * (n * n * 15731u + 789221u) + 1376312589u) & 0x7fffffffu) /
                      1073741824.0f;
  };
  const int i = static_cast<int>(std::floor(x));
  const float f = x - static_cast<float>(i);
  // The curve is flat at both ends, so neighbouring cells join without a kink: f = 0.25 gives u =
  // 0.0625 * 2.5, about 0.156.
  const float u = f * f * (3.0f - 2.0f * f);
  return hash(i) * (1.0f - u) + hash(i + 1) * u;
}

void CameraShake::shake_once(float magnitude, float roughness, float fade_in, float fade_out) {
  // The noise seed is drawn either way: the run's random numbers must not
  // depend on a setting of the screen (replays are checked against them).
  const float seed = engine().random().range(0.0f, 1000.0f);
  ++started_;
  if (!on) return;
  shakes_.push_back(
      {magnitude, roughness, std::max(fade_in, 0.0f), std::max(fade_out, 0.0f), 0.0f, seed});
}

void CameraShake::late_update() {
  const float dt = engine().clock().unscaled_delta();
  Vec2 sum{};
  float angle = 0.0f;
  for (auto& s : shakes_) {
    s.age += dt;
    float amount;
    if (s.age < s.fade_in) {
      amount = s.fade_in > 0 ? s.age / s.fade_in : 1.0f;
    } else {
      const float t = s.age - s.fade_in;
      // With fade_in 0.1 and fade_out 0.4, age 0.3 gives t = 0.2 and amount 0.5.
      amount = s.fade_out > 0 ? std::max(0.0f, 1.0f - t / s.fade_out) : 0.0f;
    }
    const float n = s.seed + s.age * s.roughness;
    const float m = s.magnitude * amount * kUnitsPerMagnitude;
    sum += Vec2{smooth_noise(n), smooth_noise(n + 57.0f)} * m;
    angle += smooth_noise(n + 113.0f) * m * 4.0f;
  }
  // A shake's amount has reached zero by this age, so removing it causes no jump.
  shakes_.erase(std::remove_if(shakes_.begin(), shakes_.end(),
                               [](const Shake& s) { return s.age >= s.fade_in + s.fade_out; }),
                shakes_.end());
  offset_ = sum;
  angle_ = angle;
  if (auto* cam = object().get<Camera2D>()) {
    cam->shake_offset = offset_;
  }
}

}  // namespace engine
