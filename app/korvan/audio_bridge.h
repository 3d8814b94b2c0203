#pragma once

#include <memory>

#include "engine/scene/audio_source.h"

struct SoundBank;

namespace korvan {

// The sound device behind the scene's audio sources: OpenAL when a device
// opens, otherwise silence with one log line. It also synthesises the game's
// clips at start-up.
class AudioBridge {
 public:
  explicit AudioBridge(bool want_sound);
  ~AudioBridge();
  engine::AudioBackend* backend();
  void fill(SoundBank& bank);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvan
