#include "app/korvan/audio_bridge.h"

#include "game/scenes/sounds.h"

namespace korvan {

struct AudioBridge::Impl {};

AudioBridge::AudioBridge(bool) : impl_(std::make_unique<Impl>()) {}
AudioBridge::~AudioBridge() = default;
engine::AudioBackend* AudioBridge::backend() { return nullptr; }
void AudioBridge::fill(SoundBank&) {}

}  // namespace korvan
