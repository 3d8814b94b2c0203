/*
 * Turns a finished float mix into 16-bit mono samples.
 */
#include "game/audio/synth_kit.h"

#include <algorithm>

namespace synth::kit {

Clip to_clip(const std::vector<float>& mix, int rate, float peak) {
  float loudest = 0.0f;
  for (float x : mix) loudest = std::max(loudest, std::fabs(x));
  // A silent mix gets gain 0, which avoids dividing by zero. With a loudest sample of 1.2 and peak
  // 0.6, the gain is 0.5.
  const float gain = loudest > 0.0f ? peak / loudest : 0.0f;
  Clip clip;
  clip.sample_rate = rate;
  clip.channels = 1;
  clip.samples.resize(mix.size());
  for (std::size_t i = 0; i < mix.size(); ++i) {
    const float v = std::clamp(mix[i] * gain, -1.0f, 1.0f);
    clip.samples[i] = static_cast<std::int16_t>(std::lround(v * 32767.0f));
  }
  return clip;
}

}  // namespace synth::kit
