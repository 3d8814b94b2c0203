#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// Keeps a stored highscore text that no longer reads as a table, before a
// fresh table replaces it: the text goes to its own file in `folder`
// ("highscoreTable.unreadable-<UTC time>.json", with a number added when that
// name is taken), and one error line names the file. Returns the file, or
// nullopt (also logged) when it could not be written; the caller must then
// leave the stored text alone.
std::optional<std::filesystem::path> set_aside_unreadable_table(const std::filesystem::path& folder,
                                                                std::string_view text);
