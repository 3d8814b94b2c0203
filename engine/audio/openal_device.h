#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <memory>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/source_table.h"

namespace engine::audio {

// Sound through OpenAL Soft. It makes its context current when it opens;
// the game has one device at a time.
class OpenALDevice final : public AudioDevice {
 public:
  // Null when no output device or context can be had.
  static std::unique_ptr<OpenALDevice> open();
  ~OpenALDevice() override;
  OpenALDevice(const OpenALDevice&) = delete;
  OpenALDevice& operator=(const OpenALDevice&) = delete;

  SoundId load_clip(const Clip& clip) override;
  SourceId create_source() override;
  void destroy_source(SourceId source) override;
  void set_clip(SourceId source, SoundId sound) override;
  void play(SourceId source) override;
  void pause(SourceId source) override;
  void stop(SourceId source) override;
  bool is_playing(SourceId source) override;
  bool is_paused(SourceId source) override;
  void set_pitch(SourceId source, float pitch) override;
  float pitch(SourceId source) const override;
  void set_loop(SourceId source, bool loop) override;
  void set_gain(SourceId source, float gain) override;
  float gain(SourceId source) const override;
  void set_pan(SourceId source, float pan) override;
  float pan(SourceId source) const override;
  bool is_audible() const override { return true; }
  std::string_view name() const override { return "OpenAL"; }

 private:
  OpenALDevice(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {}
  ALuint al_source(SourceId source) const;
  // Pitch at or below zero cannot be played: the voice is held paused.
  bool held(const SourceState& s) const { return s.pitch <= 0.0f; }

  ALCdevice* device_;
  ALCcontext* context_;
  std::vector<ALuint> buffers_;
  SourceTable sources_;
  std::vector<ALuint> al_sources_;  // by SourceId; 0 when OpenAL gave none
};

}  // namespace engine::audio
