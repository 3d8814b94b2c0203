#include "app/korvan/audio_bridge.h"

#include "engine/audio/audio_device.h"
#include "engine/audio/scene_audio_backend.h"
#include "game/audio/synth.h"
#include "game/scenes/sounds.h"

namespace korvan {

struct AudioBridge::Impl {
  std::unique_ptr<engine::audio::AudioDevice> device;
  std::unique_ptr<engine::audio::SceneAudioBackend> backend;
};

AudioBridge::AudioBridge(bool want_sound) : impl_(std::make_unique<Impl>()) {
  impl_->device = engine::audio::open_audio_device(want_sound);
  impl_->backend = std::make_unique<engine::audio::SceneAudioBackend>(*impl_->device);
}

AudioBridge::~AudioBridge() = default;

engine::AudioBackend* AudioBridge::backend() {
  return impl_->backend.get();
}

void AudioBridge::fill(SoundBank& bank) {
  auto& d = *impl_->device;
  // Without a device nothing is heard: spare the start-up the synthesis.
  if (!d.is_audible()) return;
  bank.hit = static_cast<int>(d.load_clip(synth::make_hit_clip()));
  bank.revive = static_cast<int>(d.load_clip(synth::make_revive_clip()));
  bank.shot = static_cast<int>(d.load_clip(synth::make_shot_clip()));
  bank.music = static_cast<int>(d.load_clip(synth::make_music_loop()));
}

}  // namespace korvan
