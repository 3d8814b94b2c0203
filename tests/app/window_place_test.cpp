// The real window under a window manager that frames it: the place saved at
// quit is the place the next launch opens at (scripts/window-roundtrip.sh
// runs the game twice on Xvfb with twm; skipped where they are missing), and
// fullscreen under twm and openbox (scripts/window-fullscreen.sh).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "tests/support/skip.h"

namespace {

// Runs scripts/NAME with ARGS before the build folder; its exit code and output.
std::pair<int, std::string> run_script(const std::string& name, const std::string& args) {
  const std::filesystem::path source(KORVAN_TEST_SOURCE_DIR);
  const std::filesystem::path binary(KORVAN_BINARY);
  const std::string cmd = "bash '" + (source.parent_path() / "scripts" / name).string() + "' " +
                          args + " '" + binary.parent_path().string() + "' 2>&1";
  std::string output;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return {-1, "popen failed"};
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(WindowPlace, ASavedPlaceHoldsAcrossLaunchesUnderAFramingWindowManager) {
  const auto [code, output] = run_script("window-roundtrip.sh", "");
  if (code == 77) {
    KORVAN_SKIP_MISSING(output);
  }
  EXPECT_EQ(code, 0) << output;
}

// twm has no standard fullscreen support (the borderless window stands in);
// openbox has.
TEST(WindowPlace, FullscreenFillsTheDisplayAndComesBackUnderEitherKindOfManager) {
  for (const char* wm : {"twm", "openbox"}) {
    const auto [code, output] = run_script("window-fullscreen.sh", wm);
    if (code == 77) {
      KORVAN_SKIP_MISSING(output);
    }
    EXPECT_EQ(code, 0) << output;
  }
}

}  // namespace
