#pragma once

#include <filesystem>

namespace engine {

// Where the game keeps its files unless --data-dir says otherwise:
// $XDG_DATA_HOME/korvan, else $HOME/.local/share/korvan, else ./korvan-data.
std::filesystem::path default_data_folder();

// The same rule on given values (null or empty means unset). XDG asks that a
// relative XDG_DATA_HOME be ignored, so it is.
std::filesystem::path data_folder_from(const char* xdg_data_home, const char* home);

// The preference store's file inside a data folder.
std::filesystem::path preferences_file(const std::filesystem::path& data_folder);

}  // namespace engine
