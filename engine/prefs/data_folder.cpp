/*
 * Turns environment values into per-product folder paths by joining strings alone: nothing here
 * touches the disk or creates a folder. The default_ functions read the environment and pass the
 * raw pointers, null when unset, to their _from counterparts, which depend only on their
 * arguments. Each call computes its path afresh.
 */
#include "engine/prefs/data_folder.h"

#include <cstdlib>
#include <string>

namespace engine {

std::filesystem::path data_folder_from(const char* xdg_data_home, const char* home,
                                       std::string_view product) {
  if (xdg_data_home && *xdg_data_home) {
    std::filesystem::path xdg(xdg_data_home);
    // A relative value falls through to the home rule: "data" with home "/home/u" and product
    // "game" gives /home/u/.local/share/game.
    if (xdg.is_absolute()) return xdg / product;
  }
  if (home && *home) return std::filesystem::path(home) / ".local" / "share" / product;
  return std::filesystem::path(".") / (std::string(product) + "-data");
}

std::filesystem::path default_data_folder(std::string_view product) {
  return data_folder_from(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), product);
}

std::filesystem::path config_folder_from(const char* xdg_config_home, const char* home,
                                         std::string_view product) {
  if (xdg_config_home && *xdg_config_home) {
    std::filesystem::path xdg(xdg_config_home);
    if (xdg.is_absolute()) return xdg / product;
  }
  if (home && *home) return std::filesystem::path(home) / ".config" / product;
  // The string copy is needed to append the suffix; the result is relative, so it follows the
  // process's working directory.
  return std::filesystem::path(".") / (std::string(product) + "-config");
}

std::filesystem::path default_config_folder(std::string_view product) {
  return config_folder_from(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), product);
}

std::filesystem::path state_folder_from(const char* xdg_state_home, const char* home,
                                        std::string_view product) {
  if (xdg_state_home && *xdg_state_home) {
    std::filesystem::path xdg(xdg_state_home);
    if (xdg.is_absolute()) return xdg / product;
  }
  // Without the *home test, an empty value would yield the relative .local/state/<product>.
  if (home && *home) return std::filesystem::path(home) / ".local" / "state" / product;
  return std::filesystem::path(".") / (std::string(product) + "-state");
}

std::filesystem::path default_state_folder(std::string_view product) {
  return state_folder_from(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"), product);
}

std::filesystem::path preferences_file(const std::filesystem::path& data_folder) {
  // An empty folder gives the bare file name, relative to the working directory.
  return data_folder / "preferences.sqlite3";
}

}  // namespace engine
