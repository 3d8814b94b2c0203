#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/audio/audio_device.h"
#include "engine/audio/null_audio_device.h"
#include "engine/audio/openal_device.h"
#include "engine/core/log.h"

namespace engine::audio {

namespace {

// Whether a sound server or a sound card could be there. Without either,
// OpenAL's probing only fills the terminal with the sound libraries' own
// complaints before failing, so we do not ask it.
bool sound_output_possible() {
  if (std::getenv("PULSE_SERVER") || std::getenv("ALSOFT_DRIVERS")) return true;
  std::error_code ec;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
    const std::filesystem::path dir(runtime);
    if (std::filesystem::exists(dir / "pulse" / "native", ec) ||
        std::filesystem::exists(dir / "pipewire-0", ec))
      return true;
  }
  std::ifstream cards("/proc/asound/cards");
  if (!cards) {
    // Linux without its sound system loaded has no card; elsewhere let
    // OpenAL find out.
    return !std::filesystem::exists("/proc/self", ec);
  }
  std::string first;
  std::getline(cards, first);
  return first.find("no soundcards") == std::string::npos && !first.empty();
}

}  // namespace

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
