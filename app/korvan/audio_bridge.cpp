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

std::vector<engine::PreparationStep> AudioBridge::preparation(SoundBank& bank) {
  auto& d = *impl_->device;
  // Without a device nothing is heard: spare the load the synthesis.
  if (!d.is_audible()) return {};
  // The worker writes only these clips; the main part reads them once the
  // worker is done (the scene manager waits for it) and the worker of a
  // later load starts after, so `filled` needs no lock.
  struct Made {
    engine::audio::Clip hit, revive, shot, music;
    bool filled = false;
  };
  auto made = std::make_shared<Made>();
  engine::PreparationStep step;
  step.worker = [made] {
    if (made->filled) return;
    made->hit = synth::make_hit_clip();
    made->revive = synth::make_revive_clip();
    made->shot = synth::make_shot_clip();
    made->music = synth::make_music_loop();
  };
  step.main = [made, &d, &bank](engine::Engine&) {
    if (made->filled) return;
    bank.hit = static_cast<int>(d.load_clip(made->hit));
    bank.revive = static_cast<int>(d.load_clip(made->revive));
    bank.shot = static_cast<int>(d.load_clip(made->shot));
    bank.music = static_cast<int>(d.load_clip(made->music));
    *made = Made{};
    made->filled = true;
  };
  return {std::move(step)};
}

}  // namespace korvan
