#include "app/korvan/app_config.h"
#include "engine/core/web_paths.h"

namespace korvan {

// The browser build packs games.json, links.json (naming PRIVACY.md beside
// it) and PRIVACY.md into its data (cmake/web.cmake).
std::filesystem::path find_data_file(const std::filesystem::path&, const std::string& name) {
  return engine::web_data_folder() / name;
}

}  // namespace korvan
