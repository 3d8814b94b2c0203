#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/audio/sound_output.h"

namespace engine::audio {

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

}  // namespace engine::audio
