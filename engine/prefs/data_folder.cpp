#include "engine/prefs/data_folder.h"

#include <cstdlib>

namespace engine {

std::filesystem::path data_folder_from(const char* xdg_data_home, const char* home) {
  if (xdg_data_home && *xdg_data_home) {
    std::filesystem::path xdg(xdg_data_home);
    if (xdg.is_absolute()) return xdg / "korvan";
  }
  if (home && *home) return std::filesystem::path(home) / ".local" / "share" / "korvan";
  return std::filesystem::path(".") / "korvan-data";
}

std::filesystem::path default_data_folder() {
  return data_folder_from(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

std::filesystem::path preferences_file(const std::filesystem::path& data_folder) {
  return data_folder / "preferences.sqlite3";
}

}  // namespace engine
