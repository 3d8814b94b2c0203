#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/audio/clip.h"

// Small building blocks shared by the synthesised clips.
namespace synth::kit {

using engine::audio::Clip;

inline constexpr float kTau = 6.28318530717958647692f;

// xorshift32: deterministic white noise in [-1, 1].
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
  float next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_) / 2147483648.0f - 1.0f;
  }

 private:
  std::uint32_t state_;
};

inline float midi_hz(float note) {
  return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f);
}

// Phase in cycles (0..1) to waveforms.
inline float sine(float phase) {
  return std::sin(kTau * phase);
}
inline float saw(float phase) {
  return 2.0f * (phase - std::floor(phase)) - 1.0f;
}
inline float triangle(float phase) {
  const float p = phase - std::floor(phase);
  return 4.0f * std::fabs(p - 0.5f) - 1.0f;
}

// Attack-release envelope, 0 outside [0, attack + release].
inline float ar(float t, float attack, float release) {
  if (t < 0.0f) return 0.0f;
  if (t < attack) return t / attack;
  const float r = t - attack;
  return r < release ? 1.0f - r / release : 0.0f;
}

// One-pole low-pass; coefficient from a cutoff in Hz.
class LowPass {
 public:
  LowPass(float cutoff_hz, float rate) : a_(1.0f - std::exp(-kTau * cutoff_hz / rate)) {}
  float operator()(float x) {
    y_ += a_ * (x - y_);
    return y_;
  }

 private:
  float a_;
  float y_ = 0.0f;
};

// Scales so the loudest sample sits at `peak` of full scale, then converts.
Clip to_clip(const std::vector<float>& mix, int rate, float peak);

}  // namespace synth::kit
