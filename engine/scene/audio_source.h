#pragma once

#include "engine/core/object.h"

namespace engine {

// What audio sources need from the sound device; the audio layer adapts its
// device to it. Without one the sources keep their state silently.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual int create_source() = 0;
  virtual void destroy_source(int source) = 0;
  virtual void play(int source, int clip, bool loop, float volume) = 0;
  virtual void pause(int source) = 0;
  virtual void stop(int source) = 0;
  virtual void set_pitch(int source, float pitch) = 0;
};

// A sound on a scene object: play, pause, pitch. It keeps its own state so the
// game reads back the pitch it set, whatever the device can play.
class AudioSource : public Component {
 public:
  int clip = -1;  // a clip id of the audio device
  bool loop = false;
  float volume = 1.0f;
  bool play_on_awake = false;

  void play();
  void pause();
  void stop();
  bool is_playing() const { return playing_; }
  // Paused while playing: play() carries on from where it stopped.
  bool is_paused() const { return paused_; }
  float pitch() const { return pitch_; }
  void set_pitch(float p);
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
  int plays_ = 0;
};

}  // namespace engine
