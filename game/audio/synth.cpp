#include "game/audio/synth.h"

#include <cmath>
#include <vector>

#include "game/audio/synth_kit.h"

namespace synth {

using namespace kit;

namespace {

std::vector<float> silence(float seconds) {
  return std::vector<float>(static_cast<std::size_t>(seconds * kSynthRate), 0.0f);
}

// Fades the first and last few milliseconds so no clip starts or ends on a click.
void fade_edges(std::vector<float>& s, float seconds) {
  const std::size_t n = std::min(s.size() / 2, static_cast<std::size_t>(seconds * kSynthRate));
  for (std::size_t i = 0; i < n; ++i) {
    const float g = static_cast<float>(i) / static_cast<float>(n);
    s[i] *= g;
    s[s.size() - 1 - i] *= g;
  }
}

}  // namespace

Clip make_hit_clip() {
  std::vector<float> s = silence(0.35f);
  Noise noise(0x48495421u);
  LowPass body(2200.0f, kSynthRate);
  float held = 0.0f;
  float phase = 0.0f;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kSynthRate;
    // Noise held for a few samples at a time: the crunch of a cheap sampler.
    if (i % 4 == 0) held = noise.next();
    const float burst = body(held) * std::exp(-t * 18.0f);
    // A square-ish tone dropping from 320 Hz towards 55 Hz.
    const float hz = 55.0f + 265.0f * std::exp(-t * 14.0f);
    phase += hz / kSynthRate;
    const float tone = std::tanh(3.0f * sine(phase)) * std::exp(-t * 9.0f);
    s[i] = 0.9f * burst + 0.7f * tone;
  }
  fade_edges(s, 0.002f);
  return to_clip(s, kSynthRate, 0.85f);
}

Clip make_shot_clip() {
  std::vector<float> s = silence(0.16f);
  Noise noise(0x50455721u);
  LowPass smooth(5000.0f, kSynthRate);
  float phase = 0.0f;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kSynthRate;
    // A fast exponential sweep down is what makes a laser say "pew".
    const float hz = 320.0f + 1500.0f * std::exp(-t * 28.0f);
    phase += hz / kSynthRate;
    const float env = std::min(1.0f, t / 0.004f) * std::exp(-t * 22.0f);
    const float tone = 0.6f * saw(phase) + 0.4f * sine(phase * 0.5f);
    s[i] = smooth(tone + 0.08f * noise.next()) * env;
  }
  fade_edges(s, 0.002f);
  return to_clip(s, kSynthRate, 0.7f);
}

Clip make_revive_clip() {
  std::vector<float> s = silence(0.95f);
  // C major up two octaves, each note a little longer than the last.
  constexpr float kNotes[] = {72.0f, 76.0f, 79.0f, 84.0f, 88.0f};
  constexpr float kStep = 0.09f;
  for (std::size_t n = 0; n < std::size(kNotes); ++n) {
    const float start = kStep * static_cast<float>(n);
    const bool last = n + 1 == std::size(kNotes);
    const float length = last ? 0.95f - start : 0.35f;
    const float decay = last ? 4.0f : 9.0f;
    const float hz = midi_hz(kNotes[n]);
    float phase = 0.0f;
    const std::size_t first = static_cast<std::size_t>(start * kSynthRate);
    const std::size_t count = static_cast<std::size_t>(length * kSynthRate);
    for (std::size_t k = 0; k < count && first + k < s.size(); ++k) {
      const float t = static_cast<float>(k) / kSynthRate;
      const float vibrato = 1.0f + 0.004f * std::sin(kTau * 6.0f * t);
      phase += hz * vibrato / kSynthRate;
      const float env = std::min(1.0f, t / 0.005f) * std::exp(-t * decay);
      s[first + k] += (0.6f * triangle(phase) + 0.4f * sine(2.0f * phase)) * env * 0.5f;
    }
  }
  fade_edges(s, 0.01f);
  return to_clip(s, kSynthRate, 0.75f);
}

}  // namespace synth
