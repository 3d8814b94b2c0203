#pragma once

#include <filesystem>

namespace engine {

// Browser build: where the files packed into the build (fonts, games.json,
// links.json, PRIVACY.md) appear in its file system, read-only.
inline std::filesystem::path web_data_folder() {
  return "/korvan/share";
}

// Browser build: the folder kept in the browser's storage (IndexedDB): the
// preferences, the games store, the cloud database and the replays.
inline std::filesystem::path web_store_folder() {
  return "/korvan/data";
}

}  // namespace engine
