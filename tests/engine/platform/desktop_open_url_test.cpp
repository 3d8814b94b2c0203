// Addresses handed to the desktop's handler (xdg-open) without the frame
// waiting for it: a stand-in xdg-open on PATH that answers only when the
// test lets it, so "pending" is seen before the answer and not guessed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/platform/desktop_application.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using State = engine::UrlOpening::State;

class DesktopOpenUrl : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = getenv("PATH");
    old_path_ = path ? path : "";
    fs::create_directories(dir_ / "bin");
    setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", old_path_.c_str(), 1); }

  // An xdg-open that writes the address it got, waits for "go", and exits
  // with `code`.
  void handler(int code) {
    const fs::path script = dir_ / "bin" / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << (dir_ / "got").string()
                          << "'\nwhile [ ! -e '" << (dir_ / "go").string()
                          << "' ]; do sleep 0.02; done\nexit " << code << "\n";
    fs::permissions(script, fs::perms::owner_all);
  }
  void let_go() { std::ofstream(dir_ / "go").put('\n'); }
  static State settled(const engine::UrlOpening& o) {
    for (int i = 0; i < 500 && o.state() == State::Pending; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return o.state();
  }
  std::string got() {
    for (int i = 0; i < 500 && !fs::exists(dir_ / "got"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(dir_ / "got");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testing_support::TempFolder dir_{"korvan-open-url"};
  engine::DesktopApplication app_{dir_.path, true};
  std::string old_path_;
};

TEST_F(DesktopOpenUrl, AnswersLaterWithTheHandlersExitStatus) {
  struct Case {
    int code;
    State want;
  };
  for (const Case c : {Case{0, State::Opened}, Case{4, State::Failed}}) {
    SCOPED_TRACE(c.code);
    fs::remove(dir_ / "go");
    fs::remove(dir_ / "got");
    handler(c.code);
    const std::string url = "https://feed.test/dialog?a=1&b=two words;$(true)";
    const auto opening = app_.open_url(url);
    ASSERT_TRUE(opening);
    // The address reaches the handler as one argument while the call has
    // long returned: the handler has not answered yet.
    EXPECT_EQ(got(), url);
    EXPECT_EQ(opening->state(), State::Pending);
    let_go();
    EXPECT_EQ(settled(*opening), c.want);
  }
}

TEST_F(DesktopOpenUrl, FailsAtOnceWithoutAHandlerOrAFile) {
  // No xdg-open anywhere on PATH.
  setenv("PATH", (dir_ / "bin").string().c_str(), 1);
  EXPECT_EQ(app_.open_url("https://feed.test/")->state(), State::Failed);
  setenv("PATH", old_path_.c_str(), 1);
  EXPECT_EQ(app_.open_url(engine::file_url(dir_ / "gone.md"))->state(), State::Failed);
}

}  // namespace
