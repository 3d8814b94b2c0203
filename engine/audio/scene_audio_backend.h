#pragma once

#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/scene/audio_source.h"

namespace engine::audio {

// Lets the scene's audio sources play through an AudioDevice.
class SceneAudioBackend final : public engine::AudioBackend {
 public:
  explicit SceneAudioBackend(AudioDevice& device) : device_(device) {}

  int create_source() override;
  void destroy_source(int source) override { device_.destroy_source(source); }
  // A paused source resumes; a playing one starts its clip over.
  void play(int source, int clip, bool loop, float volume, AudioChannel channel) override;
  void pause(int source) override { device_.pause(source); }
  void stop(int source) override { device_.stop(source); }
  void set_pitch(int source, float pitch) override { device_.set_pitch(source, pitch); }
  void set_pan(int source, float pan) override;
  void set_mix(const AudioMix& mix) override;
  const AudioMix& mix() const override { return mix_; }
  float gain(int source) const override { return device_.gain(source); }
  float pan(int source) const override { return device_.pan(source); }

  AudioDevice& device() { return device_; }

 private:
  // What the game asked of a source, before the mix.
  struct Voice {
    int clip = kNoSound;
    float volume = 1.0f;
    float pan = 0.0f;
    AudioChannel channel = AudioChannel::Effects;
  };
  Voice& voice(int source);
  void apply(int source, const Voice& v);

  AudioDevice& device_;
  std::vector<Voice> voices_;  // by source
  AudioMix mix_;
};

}  // namespace engine::audio
