#pragma once

#include <filesystem>
#include <string_view>

namespace engine {

// Where a product keeps its files unless told otherwise:
// $XDG_DATA_HOME/<product>, else $HOME/.local/share/<product>, else
// ./<product>-data.
std::filesystem::path default_data_folder(std::string_view product);

// The same rule on given values (null or empty means unset). XDG asks that a
// relative XDG_DATA_HOME be ignored, so it is.
std::filesystem::path data_folder_from(const char* xdg_data_home, const char* home,
                                       std::string_view product);

// Where a product keeps its settings: $XDG_CONFIG_HOME/<product>, else
// $HOME/.config/<product>, else ./<product>-config (a relative
// XDG_CONFIG_HOME is ignored, as for the data folder).
std::filesystem::path default_config_folder(std::string_view product);
std::filesystem::path config_folder_from(const char* xdg_config_home, const char* home,
                                         std::string_view product);

// Where a product keeps state that is neither data nor settings (the
// window's place): $XDG_STATE_HOME/<product>, else
// $HOME/.local/state/<product>, else ./<product>-state.
std::filesystem::path default_state_folder(std::string_view product);
std::filesystem::path state_folder_from(const char* xdg_state_home, const char* home,
                                        std::string_view product);

// The preference store's file inside a data folder.
std::filesystem::path preferences_file(const std::filesystem::path& data_folder);

}  // namespace engine
