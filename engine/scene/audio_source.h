#pragma once

#include "engine/core/object.h"

namespace engine {

// The player's volumes (0 to 1): everything, then music or effects, and
// whether every sound plays from the middle.
struct AudioMix {
  float master = 1.0f;
  float music = 1.0f;
  float effects = 1.0f;
  bool mono = false;
  bool operator==(const AudioMix&) const = default;
};

// Music or an effect: which of the mix's volumes a source follows.
enum class AudioChannel { Effects, Music };

// What audio sources need from the sound device; the audio layer adapts its
// device to it. Without one the sources keep their state silently.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual int create_source() = 0;
  virtual void destroy_source(int source) = 0;
  // `volume` is the source's own; the mix of its channel scales it.
  virtual void play(int source, int clip, bool loop, float volume, AudioChannel channel) = 0;
  virtual void pause(int source) = 0;
  virtual void stop(int source) = 0;
  virtual void set_pitch(int source, float pitch) = 0;
  virtual void set_pan(int source, float pan) = 0;
  // A new mix reaches every source at once, playing or not.
  virtual void set_mix(const AudioMix& mix) = 0;
  virtual const AudioMix& mix() const = 0;
  // What reaches the device: the gain after the mix, the pan after mono.
  virtual float gain(int source) const = 0;
  virtual float pan(int source) const = 0;
};

// A sound on a scene object: play, pause, pitch. It keeps its own state so the
// game reads back the pitch it set, whatever the device can play.
class AudioSource : public Component {
 public:
  int clip = -1;  // a clip id of the audio device
  bool loop = false;
  float volume = 1.0f;
  AudioChannel channel = AudioChannel::Effects;
  bool play_on_awake = false;

  void play();
  void pause();
  void stop();
  bool is_playing() const { return playing_; }
  // Paused while playing: play() carries on from where it stopped.
  bool is_paused() const { return paused_; }
  float pitch() const { return pitch_; }
  void set_pitch(float p);
  // Left (-1) to right (1) of the listener; the next and the sounding play.
  void set_pan(float pan);
  float pan() const { return pan_; }
  // What the device was given after the player's mix (the source's volume
  // when there is no device).
  float mixed_gain();
  float mixed_pan();
  int plays() const { return plays_; }

  void on_attached() override;
  void on_activation_changed(bool active) override;
  ~AudioSource() override;

 private:
  AudioBackend* device();
  int source_ = -1;
  bool playing_ = false;
  bool paused_ = false;
  float pitch_ = 1.0f;
  float pan_ = 0.0f;
  int plays_ = 0;
};

}  // namespace engine
