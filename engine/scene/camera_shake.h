#pragma once

#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/math.h"

namespace engine {

class Camera2D;

// Camera shake: each shake fades in, then out, and moves the camera by a
// smooth noise-driven offset. Magnitude is in world units scaled down by
// kUnitsPerMagnitude; roughness is how fast the noise moves. Shakes add up.
// Runs in real time, so a hit that freezes the game still shakes the view.
class CameraShake : public Behaviour {
 public:
  static constexpr float kUnitsPerMagnitude = 0.03f;
  // Off, a shake moves nothing (the player's screen-shake setting).
  bool on = true;

  void shake_once(float magnitude, float roughness, float fade_in, float fade_out);

  Vec2 offset() const { return offset_; }
  float angle() const { return angle_; }
  std::size_t active_shakes() const { return shakes_.size(); }
  int shakes_started() const { return started_; }

  void late_update() override;

 private:
  struct Shake {
    float magnitude, roughness, fade_in, fade_out, age, seed;
  };
  std::vector<Shake> shakes_;
  Vec2 offset_{};
  float angle_ = 0.0f;
  int started_ = 0;
};

// Smooth 1D value noise in [-1, 1].
float smooth_noise(float x);

}  // namespace engine
