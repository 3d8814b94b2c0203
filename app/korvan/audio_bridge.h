#pragma once

#include <memory>
#include <vector>

#include "engine/core/scene_manager.h"
#include "engine/scene/audio_source.h"

struct SoundBank;

namespace korvan {

// The sound device behind the scene's audio sources: OpenAL when a device
// opens, otherwise silence with one log line. It also synthesises the game's
// clips, as a step of the game scene's preparation.
class AudioBridge {
 public:
  explicit AudioBridge(bool want_sound);
  ~AudioBridge();
  engine::AudioBackend* backend();
  // The steps that fill `bank` before the game scene is first built: the
  // synthesis on a worker thread, the upload to the device on the main one.
  // None when nothing is heard; once filled, a later load skips them.
  std::vector<engine::PreparationStep> preparation(SoundBank& bank);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvan
