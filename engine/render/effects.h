#pragma once

#include "engine/core/math.h"

namespace engine::render {

// Full-screen blur. Strength 1 is the menu backdrop look; less blurs less,
// more blurs further (each half step of strength halves the image once more).
struct BlurSettings {
  bool on = false;
  float strength = 1.0f;
};

// Radial sine ripple around a world point. Amount 50 is a strong shock wave,
// under 1 nothing shows (the frame is drawn straight). `time_seconds` moves the
// wave outwards; feed it real time so it still runs while the game is frozen.
struct RippleSettings {
  bool on = false;
  Vec2 center_world;
  float amount = 0.0f;
  float time_seconds = 0.0f;
};

// Below this amount a ripple moves nothing by a visible amount.
inline constexpr float kRippleMinAmount = 1.0f;

// The image effects of the world layer, applied in this order.
struct EffectStack {
  BlurSettings blur;
  RippleSettings ripple;

  bool blur_visible() const { return blur.on && blur.strength > 0.0f; }
  bool ripple_visible() const { return ripple.on && ripple.amount >= kRippleMinAmount; }
  bool any_visible() const { return blur_visible() || ripple_visible(); }
};

}  // namespace engine::render
