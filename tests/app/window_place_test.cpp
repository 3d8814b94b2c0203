// The real window under a window manager that frames it: the place saved at
// quit is the place the next launch opens at (scripts/window-roundtrip.sh
// runs the game twice on Xvfb with twm; skipped where they are missing).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/skip.h"

namespace {

TEST(WindowPlace, ASavedPlaceHoldsAcrossLaunchesUnderAFramingWindowManager) {
  const std::filesystem::path source(KORVAN_TEST_SOURCE_DIR);
  const std::filesystem::path binary(KORVAN_BINARY);
  const std::string cmd = "bash '" +
                          (source.parent_path() / "scripts/window-roundtrip.sh").string() + "' '" +
                          binary.parent_path().string() + "' 2>&1";
  std::string output;
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = pclose(pipe);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == 77) {
    KORVAN_SKIP_MISSING(output);
  }
  EXPECT_EQ(code, 0) << output;
}

}  // namespace
