/*
 * Turns what the scene asks for into device calls. Volume, pan and channel are remembered unmixed
 * per source, and the device gets values worked out from them and the current mix, so a new mix
 * also reaches sources already sounding.
 */
#include "engine/audio/scene_audio_backend.h"

#include <algorithm>

namespace engine::audio {

SceneAudioBackend::Voice& SceneAudioBackend::voice(int source) {
  const auto index = static_cast<std::size_t>(source);
  // Growing can move the voices, so don't hold a returned reference across a call for a higher
  // source.
  if (voices_.size() <= index) voices_.resize(index + 1);
  return voices_[index];
}

int SceneAudioBackend::create_source() {
  const int source = device_.create_source();
  // Ids are reused: forget what the last owner played.
  if (source >= 0) voice(source) = Voice{};
  return source;
}

void SceneAudioBackend::apply(int source, const Voice& v) {
  const float channel = v.channel == AudioChannel::Music ? mix_.music : mix_.effects;
  // Volume 0.5, master 0.5 and music 0.8 give a gain of 0.2.
  device_.set_gain(source, std::max(0.0f, v.volume * mix_.master * channel));
  device_.set_pan(source, mix_.mono ? 0.0f : v.pan);
}

void SceneAudioBackend::play(int source, int clip, bool loop, float volume, AudioChannel channel) {
  if (source < 0) return;
  Voice& v = voice(source);
  v.volume = volume;
  v.channel = channel;
  apply(source, v);
  if (clip < 0) return;  // nothing to sound (no sounds loaded)
  // Setting a clip drops a pause, so an unchanged clip is not set again and a paused source can
  // resume.
  if (v.clip != clip) {
    device_.set_clip(source, clip);
    v.clip = clip;
  } else if (device_.is_playing(source)) {
    device_.stop(source);  // fired again while sounding: from the top
  }
  device_.set_loop(source, loop);
  device_.play(source);
}

void SceneAudioBackend::set_pan(int source, float pan) {
  if (source < 0) return;
  Voice& v = voice(source);
  v.pan = std::clamp(pan, -1.0f, 1.0f);
  apply(source, v);
}

void SceneAudioBackend::set_mix(const AudioMix& mix) {
  mix_ = mix;
  for (std::size_t i = 0; i < voices_.size(); ++i) apply(static_cast<int>(i), voices_[i]);
}

}  // namespace engine::audio
