#include <fstream>

#include "app/korvan/app_config.h"
#include "app/korvan/options.h"

namespace korvan {

std::filesystem::path find_data_file(const std::filesystem::path& executable,
                                     const std::string& name) {
  const std::filesystem::path folder = executable.parent_path();
  std::error_code ec;
  auto installed = (folder / kDataFolderFromProgram / name).lexically_normal();
  if (std::filesystem::exists(installed, ec)) return installed;
  auto beside = folder / name;
  if (std::filesystem::exists(beside, ec)) return beside;
  // A program built here and not moved has the build's note of its source
  // tree beside it; an installed or copied one does not, and never reads the
  // source tree.
  if (std::ifstream note{folder / "korvan-source-tree"}) {
    std::string source;
    if (std::getline(note, source) && !source.empty())
      return std::filesystem::path(source) / "game" / "config" / name;
  }
  return installed;
}

}  // namespace korvan
