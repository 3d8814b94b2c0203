// The replay viewer's real window on a virtual display: a recorded run plays
// through to its verdict at its own pace, its last frame stays, and SIGTERM
// closes it cleanly (scripts/replay-viewer-check.sh; skipped without Xvfb).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

TEST(ReplayViewer, ARecordedRunPlaysThroughInTheWindowAndTheViewerQuitsCleanly) {
  const std::filesystem::path source(KORVAN_TEST_SOURCE_DIR);
  const std::filesystem::path binary(KORVAN_BINARY);
  const std::string cmd = "bash '" +
                          (source.parent_path() / "scripts/replay-viewer-check.sh").string() +
                          "' '" + binary.parent_path().string() + "' 2>&1";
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
