#pragma once

#include <memory>
#include <string_view>

#include "engine/audio/clip.h"

namespace engine::audio {

using SoundId = int;   // a loaded clip; -1 is none
using SourceId = int;  // a voice that plays one clip at a time; -1 is none

inline constexpr SoundId kNoSound = -1;
inline constexpr SourceId kNoSource = -1;

// The sound device the game plays through. Every call accepts unknown ids and
// does nothing with them, so a torn-down scene cannot crash the mixer.
//
// Pitch is kept exactly as set and read back unchanged, even at zero or
// below (the pause menu lowers it past zero before pausing). A device that
// cannot play such a pitch holds the sound silent until the pitch is
// positive again; is_playing still says what the game asked for.
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;

  virtual SoundId load_clip(const Clip& clip) = 0;
  virtual SourceId create_source() = 0;
  virtual void destroy_source(SourceId source) = 0;

  virtual void set_clip(SourceId source, SoundId sound) = 0;
  // Starts from the beginning, or resumes where a pause left off.
  virtual void play(SourceId source) = 0;
  virtual void pause(SourceId source) = 0;
  virtual void stop(SourceId source) = 0;
  // True from play until pause, stop, or (unless looping) the clip's end.
  virtual bool is_playing(SourceId source) = 0;
  virtual bool is_paused(SourceId source) = 0;

  virtual void set_pitch(SourceId source, float pitch) = 0;
  virtual float pitch(SourceId source) const = 0;
  virtual void set_loop(SourceId source, bool loop) = 0;
  virtual void set_gain(SourceId source, float gain) = 0;
  virtual float gain(SourceId source) const = 0;
  // Where the sound stands, left (-1) to right (1); 0 is straight ahead.
  virtual void set_pan(SourceId source, float pan) = 0;
  virtual float pan(SourceId source) const = 0;

  // False for the silent device.
  virtual bool is_audible() const = 0;
  virtual std::string_view name() const = 0;
};

// OpenAL when a device opens (and sound is wanted), otherwise the silent
// device, announced with one log line. Never fails.
std::unique_ptr<AudioDevice> open_audio_device(bool want_sound);

}  // namespace engine::audio
