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

  backend.play(source, clip, false, 0.35f, engine::AudioChannel::Effects);
  EXPECT_TRUE(device.is_playing(source));
  EXPECT_FLOAT_EQ(device.gain(source), 0.35f);
  device.advance(0.7);
  backend.pause(source);
  backend.play(source, clip, false, 0.35f,
               engine::AudioChannel::Effects);  // resumes with 0.3 s left
  device.advance(0.4);
  EXPECT_FALSE(device.is_playing(source));

  backend.play(source, clip, true, 1.0f, engine::AudioChannel::Effects);
  device.advance(0.7);
  backend.play(source, clip, false, 1.0f,
               engine::AudioChannel::Effects);  // fired again while sounding: from the top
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
  backend.play(again, clip, false, 1.0f, engine::AudioChannel::Effects);
  EXPECT_TRUE(device.is_playing(again));
}

}  // namespace

namespace {

using namespace engine::audio;

// The player's mix scales every source by its channel, at once and for the
// sounds already playing; mono puts every sound in the middle.
TEST(SceneAudioBackend, TheMixScalesEachChannelAndMonoCentresEverySound) {
  NullAudioDevice device;
  const SoundId clip = device.load_clip(Clip{});
  SceneAudioBackend backend(device);
  const int music = backend.create_source();
  const int shot = backend.create_source();
  backend.play(music, clip, true, 0.5f, engine::AudioChannel::Music);
  backend.set_pan(shot, -0.8f);
  backend.play(shot, clip, false, 1.0f, engine::AudioChannel::Effects);
  EXPECT_FLOAT_EQ(backend.gain(music), 0.5f);
  EXPECT_FLOAT_EQ(backend.pan(shot), -0.8f);

  backend.set_mix({0.5f, 0.4f, 0.8f, false});
  EXPECT_FLOAT_EQ(device.gain(music), 0.5f * 0.5f * 0.4f);
  EXPECT_FLOAT_EQ(device.gain(shot), 0.5f * 0.8f);
  backend.set_mix({1.0f, 1.0f, 1.0f, true});
  EXPECT_FLOAT_EQ(device.pan(shot), 0.0f);
  backend.set_mix({0.0f, 1.0f, 1.0f, false});
  EXPECT_FLOAT_EQ(device.gain(music), 0.0f);
  EXPECT_FLOAT_EQ(device.pan(shot), -0.8f) << "the bearing comes back with stereo";
}

}  // namespace
