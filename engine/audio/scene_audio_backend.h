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
  void play(int source, int clip, bool loop, float volume) override;
  void pause(int source) override { device_.pause(source); }
  void stop(int source) override { device_.stop(source); }
  void set_pitch(int source, float pitch) override { device_.set_pitch(source, pitch); }

  AudioDevice& device() { return device_; }

 private:
  AudioDevice& device_;
  std::vector<int> clips_;  // by source: the clip last set on it
};

}  // namespace engine::audio
