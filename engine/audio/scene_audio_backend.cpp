#include "engine/audio/scene_audio_backend.h"

namespace engine::audio {

int SceneAudioBackend::create_source() {
  const int source = device_.create_source();
  if (source >= 0) {
    const auto index = static_cast<std::size_t>(source);
    if (clips_.size() <= index) clips_.resize(index + 1, kNoSound);
    clips_[index] = kNoSound;  // ids are reused: forget what the last owner played
  }
  return source;
}

void SceneAudioBackend::play(int source, int clip, bool loop, float volume) {
  if (source < 0) return;
  const auto index = static_cast<std::size_t>(source);
  if (clips_.size() <= index) clips_.resize(index + 1, kNoSound);
  if (clips_[index] != clip) {
    device_.set_clip(source, clip);
    clips_[index] = clip;
  } else if (device_.is_playing(source)) {
    device_.stop(source);  // fired again while sounding: from the top
  }
  device_.set_loop(source, loop);
  device_.set_gain(source, volume);
  device_.play(source);
}

}  // namespace engine::audio
