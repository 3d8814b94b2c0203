/*
 * Checks the silent device's bookkeeping by moving its clock by hand with advance(), so no test
 * has to wait for a sound. Each test starts with a one-second clip loaded and set on a source, an
 * order play() depends on, since a source without a clip does not start. The expected ends follow
 * from seconds advanced times pitch, measured against that one second. A source that is neither
 * playing nor paused is stopped or has finished.
 */
#include "engine/audio/null_audio_device.h"

#include <gtest/gtest.h>

namespace {

using namespace engine::audio;

Clip one_second() {
  Clip c;
  // One second at 44100 samples a second; the tests rely on the length, not on the value.
  c.samples.assign(44100, 100);
  return c;
}

class NullAudioDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sound = device.load_clip(one_second());
    source = device.create_source();
    device.set_clip(source, sound);
  }
  NullAudioDevice device;
  SoundId sound = kNoSound;
  SourceId source = kNoSource;
};

TEST_F(NullAudioDeviceTest, KeepsPlayPauseStopAndPitchState) {
  EXPECT_FALSE(device.is_playing(source));
  device.play(source);
  EXPECT_TRUE(device.is_playing(source));
  device.pause(source);
  EXPECT_FALSE(device.is_playing(source));
  EXPECT_TRUE(device.is_paused(source));
  device.play(source);
  EXPECT_TRUE(device.is_playing(source));
  EXPECT_FALSE(device.is_paused(source));
  device.stop(source);
  EXPECT_FALSE(device.is_playing(source));
  EXPECT_FALSE(device.is_paused(source));
  // The pause menu drives pitch below zero and reads it back unchanged.
  for (float p : {1.0f, 0.5f, 0.0f, -0.04f}) {
    device.set_pitch(source, p);
    EXPECT_FLOAT_EQ(device.pitch(source), p);
  }
  device.set_gain(source, 0.35f);
  EXPECT_FLOAT_EQ(device.gain(source), 0.35f);
  // Resuming after the pause counts as a play too.
  EXPECT_EQ(device.play_count(source), 2);
  EXPECT_FALSE(device.is_audible());
}

TEST_F(NullAudioDeviceTest, OneShotsEndAtTheirLengthLoopsGoOnAndHeldPitchStandsStill) {
  device.play(source);
  // 0.6 is within the one second, 1.2 is past it.
  device.advance(0.6);
  EXPECT_TRUE(device.is_playing(source));
  device.advance(0.6);
  EXPECT_FALSE(device.is_playing(source));

  device.set_pitch(source, 2.0f);  // twice as fast: over in half a second
  device.play(source);
  // 0.55 seconds at double pitch cover 1.1 seconds of the clip.
  device.advance(0.55);
  EXPECT_FALSE(device.is_playing(source));

  device.set_pitch(source, -0.1f);
  device.play(source);
  device.advance(5.0);
  EXPECT_TRUE(device.is_playing(source));

  device.set_pitch(source, 1.0f);
  device.set_loop(source, true);
  // The source still plays from the held stretch, so no new play() is needed.
  device.advance(5.0);
  EXPECT_TRUE(device.is_playing(source));

  // A pause keeps the place: resuming finishes the rest, not a whole clip.
  device.set_loop(source, false);
  device.stop(source);
  device.play(source);
  // 0.7 + 0.4 passes the end only if the place was kept; a restart would be at 0.4 and still
  // playing.
  device.advance(0.7);
  device.pause(source);
  device.advance(3.0);
  device.play(source);
  device.advance(0.4);
  EXPECT_FALSE(device.is_playing(source));
}

TEST_F(NullAudioDeviceTest, UnknownIdsDoNothingAndFreedIdsComeBackClean) {
  for (SourceId bad : {kNoSource, 99}) {
    device.play(bad);
    device.set_pitch(bad, 3.0f);
    device.set_clip(bad, sound);
    EXPECT_FALSE(device.is_playing(bad));
    // The default, not the 3.0 just set.
    EXPECT_FLOAT_EQ(device.pitch(bad), 1.0f);
  }
  const SourceId other = device.create_source();
  device.play(other);  // no clip yet: nothing to play
  EXPECT_FALSE(device.is_playing(other));
  device.set_clip(other, 42);  // no such clip
  device.play(other);
  EXPECT_FALSE(device.is_playing(other));

  // Leaves a changed pitch and a running play behind, so anything carried over to the reused id
  // would show.
  device.set_pitch(source, 0.25f);
  device.play(source);
  device.destroy_source(source);
  EXPECT_FALSE(device.is_playing(source));
  const SourceId reused = device.create_source();
  EXPECT_EQ(reused, source);
  EXPECT_FALSE(device.is_playing(reused));
  EXPECT_FLOAT_EQ(device.pitch(reused), 1.0f);
  EXPECT_EQ(device.play_count(reused), 0);
}

}  // namespace
