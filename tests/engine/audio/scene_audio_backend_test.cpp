#include "engine/audio/scene_audio_backend.h"

#include <gtest/gtest.h>

#include "engine/audio/null_audio_device.h"

namespace {

using namespace engine::audio;

TEST(SceneAudioBackend, PlaysResumesAndRestartsLikeTheScenesSourcesExpect) {
  NullAudioDevice device;
  Clip second;
  second.samples.assign(44100, 1);
  const SoundId clip = device.load_clip(second);
  SceneAudioBackend backend(device);
  const int source = backend.create_source();

  backend.play(source, clip, false, 0.35f);
  EXPECT_TRUE(device.is_playing(source));
  EXPECT_FLOAT_EQ(device.gain(source), 0.35f);
  device.advance(0.7);
  backend.pause(source);
  backend.play(source, clip, false, 0.35f);  // resumes with 0.3 s left
  device.advance(0.4);
  EXPECT_FALSE(device.is_playing(source));

  backend.play(source, clip, true, 1.0f);
  device.advance(0.7);
  backend.play(source, clip, false, 1.0f);  // fired again while sounding: from the top
  device.advance(0.7);
  EXPECT_TRUE(device.is_playing(source));

  backend.set_pitch(source, -0.5f);
  EXPECT_FLOAT_EQ(device.pitch(source), -0.5f);
  backend.stop(source);
  EXPECT_FALSE(device.is_playing(source));

  // A freed id handed out again has no clip from its last owner.
  backend.destroy_source(source);
  const int again = backend.create_source();
  ASSERT_EQ(again, source);
  backend.play(again, clip, false, 1.0f);
  EXPECT_TRUE(device.is_playing(again));
}

}  // namespace
