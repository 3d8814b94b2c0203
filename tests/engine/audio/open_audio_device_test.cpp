#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/audio_device.h"
#include "engine/audio/openal_device.h"
#include "engine/core/log.h"

namespace {

using namespace engine::audio;

// A quiet 440 Hz tone of `seconds`, mono at 44100 Hz.
Clip tone(float seconds) {
  Clip clip;
  clip.samples.resize(static_cast<std::size_t>(seconds * static_cast<float>(clip.sample_rate)));
  for (std::size_t i = 0; i < clip.samples.size(); ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(clip.sample_rate);
    clip.samples[i] = static_cast<std::int16_t>(8000.0f * std::sin(6.2831853f * 440.0f * t));
  }
  return clip;
}

TEST(OpenAudioDevice, SoundOffIsTheSilentDeviceWithoutAWord) {
  engine::LogCapture log;
  auto device = open_audio_device(false);
  ASSERT_TRUE(device);
  EXPECT_FALSE(device->is_audible());
  EXPECT_TRUE(log.lines().empty());
}

TEST(OpenAudioDevice, AlwaysGivesADeviceThatPlays) {
  // Under CTest OpenAL runs on its null backend; on a machine with neither a
  // card nor that backend the silent device stands in, announced once.
  engine::LogCapture log;
  auto device = open_audio_device(true);
  ASSERT_TRUE(device);
  EXPECT_EQ(log.lines().size(), device->is_audible() ? 0u : 1u);
  if (!device->is_audible()) {
    EXPECT_TRUE(log.contains("No audio device: playing silently"));
  }
  const SoundId clip = device->load_clip(tone(0.15f));
  const SourceId source = device->create_source();
  device->set_clip(source, clip);
  device->play(source);
  EXPECT_TRUE(device->is_playing(source));
  device->stop(source);
  EXPECT_FALSE(device->is_playing(source));
}

// OpenAL cannot play a pitch of zero or below: the voice is held, while the
// game still reads back its own value and sees the sound as playing.
TEST(OpenALDevice, HoldsTheVoiceAtPitchZeroOrBelowAndKeepsTheValue) {
  auto device = OpenALDevice::open();
  if (!device) GTEST_SKIP() << "no OpenAL device here";
  const SoundId clip = device->load_clip(tone(2.0f));
  const SourceId source = device->create_source();
  device->set_clip(source, clip);
  device->set_loop(source, true);
  device->play(source);
  for (float p : {0.5f, 0.0f, -0.04f}) {
    device->set_pitch(source, p);
    EXPECT_FLOAT_EQ(device->pitch(source), p);
    EXPECT_TRUE(device->is_playing(source));
  }
  device->pause(source);
  EXPECT_TRUE(device->is_paused(source));
  device->set_pitch(source, 1.0f);  // raising the pitch does not undo a pause
  EXPECT_FALSE(device->is_playing(source));
  device->play(source);
  EXPECT_TRUE(device->is_playing(source));
  device->destroy_source(source);
  EXPECT_FALSE(device->is_playing(source));
}

}  // namespace
