#pragma once

#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/source_table.h"

namespace engine::audio {

// Plays nothing and keeps every state a real device would, so game logic and
// tests behave the same without a sound card. A one-shot keeps "playing"
// until advance() has moved it past the end of its clip.
class NullAudioDevice final : public AudioDevice {
 public:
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
  bool is_audible() const override { return false; }
  std::string_view name() const override { return "silent"; }

  // Moves playing sources on by `seconds` of real time at their pitch.
  void advance(double seconds);
  int play_count(SourceId source) const;

 private:
  std::vector<float> durations_;
  SourceTable sources_;
  std::vector<int> plays_;
};

}  // namespace engine::audio
