/*
 * Keeps a sound's play state, pitch and pan in the component and passes each change on to a device
 * voice when there is one. The voice id comes from on_attached(), stays -1 without a device and is
 * given back by the destructor.
 */
#include "engine/scene/audio_source.h"

#include "engine/runtime/engine.h"

namespace engine {

AudioBackend* AudioSource::device() {
  return engine().audio();
}

void AudioSource::on_attached() {
  if (AudioBackend* d = device()) source_ = d->create_source();
  // The voice must exist by now, or this first play() would change only the flags and the count.
  if (play_on_awake) play();
}

void AudioSource::on_activation_changed(bool active) {
  // A paused source stays paused, because pause() has already cleared playing_.
  if (!active && playing_) stop();
}

AudioSource::~AudioSource() {
  if (source_ >= 0) {
    if (AudioBackend* d = device()) d->destroy_source(source_);
  }
}

void AudioSource::play() {
  playing_ = true;
  paused_ = false;
  ++plays_;
  // Without a clip the voice still takes the volume and the mix, so what
  // reaches the device reads back the same with or without sounds loaded.
  if (source_ >= 0) {
    if (AudioBackend* d = device()) {
      // Pitch and pan set before the voice existed reach it only here.
      d->set_pitch(source_, pitch_);
      d->set_pan(source_, pan_);
      d->play(source_, clip, loop, volume, channel);
    }
  }
}

void AudioSource::pause() {
  // A second pause() keeps paused_ true, while pausing a stopped source leaves it false.
  if (playing_) paused_ = true;
  playing_ = false;
  if (source_ >= 0) {
    if (AudioBackend* d = device()) d->pause(source_);
  }
}

void AudioSource::stop() {
  playing_ = false;
  paused_ = false;
  if (source_ >= 0) {
    if (AudioBackend* d = device()) d->stop(source_);
  }
}

void AudioSource::set_pitch(float p) {
  pitch_ = p;
  if (source_ >= 0) {
    if (AudioBackend* d = device()) d->set_pitch(source_, p);
  }
}

void AudioSource::set_pan(float pan) {
  pan_ = pan;
  if (source_ >= 0) {
    if (AudioBackend* d = device()) d->set_pan(source_, pan);
  }
}

float AudioSource::mixed_gain() {
  AudioBackend* d = device();
  return d && source_ >= 0 ? d->gain(source_) : volume;
}

float AudioSource::mixed_pan() {
  AudioBackend* d = device();
  return d && source_ >= 0 ? d->pan(source_) : pan_;
}

}  // namespace engine
