#include <cstdlib>

#include "engine/audio/audio_device.h"
#include "engine/audio/null_audio_device.h"
#include "engine/audio/openal_device.h"
#include "engine/audio/sound_output.h"
#include "engine/core/log.h"

namespace engine::audio {

std::unique_ptr<AudioDevice> open_audio_device(bool want_sound) {
  if (!want_sound) return std::make_unique<NullAudioDevice>();
  if (sound_output_possible()) {
    // OpenAL Soft writes its own warnings to stderr unless told otherwise.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    if (auto device = OpenALDevice::open()) return device;
  }
  log_info("No audio device: playing silently");
  return std::make_unique<NullAudioDevice>();
}

}  // namespace engine::audio
