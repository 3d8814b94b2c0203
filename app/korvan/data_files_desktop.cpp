#include "app/korvan/app_config.h"
#include "app/korvan/options.h"

namespace korvan {

std::filesystem::path find_data_file(const std::filesystem::path& executable,
                                     const std::string& name) {
  const std::filesystem::path folder = executable.parent_path();
  std::error_code ec;
  auto installed = (folder / ".." / "share" / kProductName / name).lexically_normal();
  if (std::filesystem::exists(installed, ec)) return installed;
  auto beside = folder / name;
  if (std::filesystem::exists(beside, ec)) return beside;
  // A program built here and not moved sits in the build folder itself; an
  // installed or copied one does not, and never reads the source tree.
  if (std::filesystem::equivalent(folder, KORVAN_BINARY_DIR, ec))
    return std::filesystem::path(KORVAN_SOURCE_DIR) / "game" / "config" / name;
  return installed;
}

}  // namespace korvan
