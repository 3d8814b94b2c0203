/*
 * Records play, pause and pitch state in the component and forwards it to the backend only when
 * on_attached() obtained a source, so the state reads back without a device.
 */
#include "engine/scene/audio_source.h"

#include "engine/runtime/engine.h"

namespace engine {

AudioBackend* AudioSource::device() {
  return engine().audio();
}

void AudioSource::on_attached() {
  if (AudioBackend* d = device()) source_ = d->create_source();
  if (play_on_awake) play();
}

void AudioSource::on_activation_changed(bool active) {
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
  // playing_ and plays_ have already changed here, so a negative clip counts as playing though
  // nothing reaches the device.
  if (source_ >= 0 && clip >= 0) {
    if (AudioBackend* d = device()) {
      d->set_pitch(source_, pitch_);
      d->play(source_, clip, loop, volume);
    }
  }
}

void AudioSource::pause() {
  // A second pause() finds playing_ false and leaves paused_ as it was.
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

}  // namespace engine
