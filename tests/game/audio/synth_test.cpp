/*
 * Renders the synthesised hit, revive, shot and music clips and checks the sample data itself:
 * format, length, loudness, headroom, repeatability and quiet edges. Nothing is played. The tests
 * call the make functions directly and read the returned 16-bit samples, so they share no state
 * and can run in any order.
 */
#include "game/audio/synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using namespace synth;

// Dividing by 32768 puts the level on a 0 to 1 scale, so the 0.05 floor below is a sample level of
// about 1638. An empty clip gives 0/0, a NaN, which fails that comparison.
double rms(const Clip& c) {
  double sum = 0.0;
  for (std::int16_t s : c.samples) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(c.samples.size())) / 32768.0;
}

TEST(Synth, ClipsHaveTheirLengthsAreAudibleAndRepeatable) {
  struct Case {
    std::string name;
    std::function<Clip()> make;
    float min_seconds, max_seconds;
  };
  const Case cases[] = {
      {"hit", make_hit_clip, 0.2f, 0.6f},
      {"revive", make_revive_clip, 0.5f, 1.5f},
      {"shot", make_shot_clip, 0.08f, 0.3f},
      {"music", make_music_loop, 8.0f, 16.0f},
  };
  for (const Case& c : cases) {
    const Clip clip = c.make();
    EXPECT_EQ(clip.sample_rate, 44100) << c.name;
    EXPECT_EQ(clip.channels, 1) << c.name;
    EXPECT_GE(clip.duration_seconds(), c.min_seconds) << c.name;
    EXPECT_LE(clip.duration_seconds(), c.max_seconds) << c.name;
    EXPECT_GT(rms(clip), 0.05) << c.name;
    int peak = 0;
    for (std::int16_t s : clip.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    // Strict, so a single sample at either end of the 16-bit range fails.
    EXPECT_LT(peak, 32767) << c.name << " clips";
    EXPECT_EQ(c.make().samples, clip.samples) << c.name << " is not deterministic";
  }
}

TEST(Synth, OneShotsStartAndEndQuietly) {
  for (const Clip& clip : {make_hit_clip(), make_shot_clip(), make_revive_clip()}) {
    EXPECT_LT(std::abs(clip.samples.front()), 200);
    EXPECT_LT(std::abs(clip.samples.back()), 200);
  }
}

TEST(Synth, MusicLoopRunsIntoItsStartWithoutAClick) {
  const Clip loop = make_music_loop();
  ASSERT_GT(loop.samples.size(), 2u);
  int biggest_step = 0;
  for (std::size_t i = 1; i < loop.samples.size(); ++i) {
    biggest_step = std::max(biggest_step, std::abs(loop.samples[i] - loop.samples[i - 1]));
  }
  // The jump heard when playback wraps from the last sample to the first. It may not exceed the
  // largest step inside the loop.
  const int seam = std::abs(loop.samples.front() - loop.samples.back());
  EXPECT_LE(seam, biggest_step);
  EXPECT_LT(seam, 2000);
}

}  // namespace
