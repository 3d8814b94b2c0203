#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// Shared by every test binary and the benchmarks; it needs nothing of the
// game's own code.
namespace testing_support {

// A fresh folder of its own under the system's temporary folder, removed
// with everything in it when this goes out of scope.
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "korvan") : path(make(prefix)) {}
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::filesystem::path operator/(const std::filesystem::path& name) const { return path / name; }

  const std::filesystem::path path;

 private:
  static std::filesystem::path make(std::string_view prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
      throw std::filesystem::filesystem_error("cannot make a temporary folder", pattern,
                                              std::error_code(errno, std::generic_category()));
    }
    return pattern;
  }
};

}  // namespace testing_support
