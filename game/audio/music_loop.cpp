#include <cmath>
#include <vector>

#include "game/audio/synth.h"
#include "game/audio/synth_kit.h"

namespace synth {

using namespace kit;

namespace {

// 96 beats a minute, four bars of four beats: exactly 10 s.
constexpr float kBeat = 60.0f / 96.0f;
constexpr int kBars = 4;
constexpr float kBar = 4.0f * kBeat;
constexpr std::size_t kLength = static_cast<std::size_t>(kBars * kBar * kSynthRate + 0.5f);

// Am - F - C - G, as MIDI notes of the chord tones.
constexpr float kChords[kBars][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};

// Every note is written modulo the loop length, so tails that run past the
// end continue at the start and the loop has no seam.
class LoopMix {
 public:
  LoopMix() : samples_(kLength, 0.0f) {}
  void add(std::size_t at, float v) { samples_[at % kLength] += v; }
  std::vector<float>& samples() { return samples_; }

 private:
  std::vector<float> samples_;
};

std::size_t at_seconds(float t) {
  return static_cast<std::size_t>(t * kSynthRate + 0.5f);
}

void pad(LoopMix& mix) {
  Noise drift(0x50414421u);
  for (int bar = 0; bar < kBars; ++bar) {
    for (float note : kChords[bar]) {
      const float hz = midi_hz(note);
      const float detune = 1.0f + 0.0025f * drift.next();
      LowPass warm(700.0f, kSynthRate);
      const std::size_t start = at_seconds(kBar * static_cast<float>(bar));
      const float attack = 0.7f;
      const float length = kBar + 0.9f;  // overlaps the next chord while it swells
      float p1 = 0.0f, p2 = 0.37f;
      for (std::size_t k = 0, n = at_seconds(length); k < n; ++k) {
        const float t = static_cast<float>(k) / kSynthRate;
        p1 += hz / kSynthRate;
        p2 += hz * detune * 1.003f / kSynthRate;
        const float env = ar(t, attack, length - attack);
        mix.add(start + k, warm(saw(p1) + saw(p2)) * env * 0.09f);
      }
    }
  }
}

void bass(LoopMix& mix) {
  for (int bar = 0; bar < kBars; ++bar) {
    const float hz = midi_hz(kChords[bar][0] - 12.0f);
    // Root on every beat, a softer one on the off-beat before bars change.
    for (int beat = 0; beat < 4; ++beat) {
      const float start = kBar * static_cast<float>(bar) + kBeat * static_cast<float>(beat);
      const float level = beat == 0 ? 0.5f : 0.38f;
      float phase = 0.0f;
      for (std::size_t k = 0, n = at_seconds(kBeat * 0.95f); k < n; ++k) {
        const float t = static_cast<float>(k) / kSynthRate;
        phase += hz / kSynthRate;
        const float env = std::min(1.0f, t / 0.01f) * std::exp(-t * 3.5f) *
                          std::min(1.0f, (kBeat * 0.95f - t) / 0.02f);
        mix.add(at_seconds(start) + k, std::tanh(1.6f * sine(phase)) * env * level);
      }
    }
  }
}

void arpeggio(LoopMix& mix) {
  constexpr float kStep = kBeat / 2.0f;  // eighth notes
  constexpr int kPattern[] = {0, 1, 2, 3, 2, 1, 2, 3};
  for (int bar = 0; bar < kBars; ++bar) {
    for (int i = 0; i < 8; ++i) {
      const int idx = kPattern[i];
      const float note = (idx < 3 ? kChords[bar][idx] : kChords[bar][0] + 12.0f) + 12.0f;
      const float hz = midi_hz(note);
      const float start = kBar * static_cast<float>(bar) + kStep * static_cast<float>(i);
      float phase = 0.0f;
      for (std::size_t k = 0, n = at_seconds(0.6f); k < n; ++k) {
        const float t = static_cast<float>(k) / kSynthRate;
        phase += hz / kSynthRate;
        const float env =
            std::min(1.0f, t / 0.004f) * std::exp(-t * 7.0f) * std::min(1.0f, (0.6f - t) / 0.05f);
        const float v = (0.7f * sine(phase) + 0.3f * triangle(2.0f * phase)) * env * 0.12f;
        // A dotted-eighth echo gives the line some space.
        mix.add(at_seconds(start) + k, v);
        mix.add(at_seconds(start + 0.75f * kBeat) + k, v * 0.35f);
        mix.add(at_seconds(start + 1.5f * kBeat) + k, v * 0.12f);
      }
    }
  }
}

}  // namespace

Clip make_music_loop() {
  LoopMix mix;
  pad(mix);
  bass(mix);
  arpeggio(mix);
  // Gentle saturation keeps peaks round before the level is set.
  for (float& v : mix.samples()) v = std::tanh(v * 1.2f);
  return to_clip(mix.samples(), kSynthRate, 0.6f);
}

}  // namespace synth
