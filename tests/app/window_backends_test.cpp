// The real window drawn by each backend on a virtual display: the GPU one
// (OpenGL on Mesa's llvmpipe there), the CPU one through the window's own
// surface, and the machine's own choice, which on Xvfb is the CPU one
// (scripts/window-backends.sh; skipped where Xvfb or its tools are missing).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

TEST(WindowBackends, EachBackendDrawsTheMenuAndTheCpuOneFollowsAResize) {
  const std::filesystem::path source(KORVAN_TEST_SOURCE_DIR);
  const std::filesystem::path binary(KORVAN_BINARY);
  const std::string cmd = "bash '" +
                          (source.parent_path() / "scripts/window-backends.sh").string() + "' '" +
                          binary.parent_path().string() + "' 2>&1";
  std::string output;
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = pclose(pipe);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == 77) GTEST_SKIP() << output;
  EXPECT_EQ(code, 0) << output;
}

}  // namespace
