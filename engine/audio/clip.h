/*
 * Holds decoded sound and derives its length from the sample count, the base of the silent
 * device's timing.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace engine::audio {

// Sound as 16-bit signed PCM, channels interleaved.
struct Clip {
  std::vector<std::int16_t> samples;
  int sample_rate = 44100;
  int channels = 1;

  std::size_t frame_count() const {
    // Six stereo samples make 3 frames; zero channels give 0, not a division by zero.
    return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
  }
  float duration_seconds() const {
    return sample_rate > 0 ? static_cast<float>(frame_count()) / static_cast<float>(sample_rate)
                           : 0.0f;
  }
};

}  // namespace engine::audio
