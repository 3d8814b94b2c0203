// The operator's notification texts and messages reaching a running headless
// menu: korvan-cloud against the same data folder, before and while the
// game runs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Two programs meet in one data folder: korvan-cloud makes a change and returns, while the menu
// plays its script in the background. The test follows the menu through the files it leaves,
// waiting with appears for a dump or the exit file before it checks labels, log or token.
class MenuNotifications : public ::testing::Test {
 protected:
  testing_support::TempFolder dir;
  fs::path data() const { return dir.path / "data"; }

  void SetUp() override { fs::create_directories(data()); }

  // The shell gets args as they stand, so a text with spaces needs its own single quotes.
  // WEXITSTATUS takes the exit code out of what std::system returns.
  int cloud(const std::string& args) {
    const std::string cmd = "'" + std::string(KORVAN_CLOUD_BINARY) + "' --data-dir '" +
                            data().string() + "' " + args + " > /dev/null 2>&1";
    return WEXITSTATUS(std::system(cmd.c_str()));
  }
  // Starts the menu headless on the script, in the background.
  void start(const std::string& script) {
    // The trailing & lets std::system return at once, so its 0 says nothing about the game. The
    // game's own code goes to the exit file after it ends, so once that file exists the dumps and
    // the log are complete.
    const std::string cmd =
        "(cd '" + dir.path.string() + "' && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" +
        KORVAN_BINARY + "' --headless --no-draw --offline --seed 7 --scene 1 --data-dir '" +
        data().string() + "' --script '" +
        (fs::path(KORVAN_TEST_SOURCE_DIR) / "app" / "scripts" / script).string() + "' > '" +
        (dir.path / "korvan.log").string() + "' 2>&1; echo $? > '" + (dir.path / "exit").string() +
        "') &";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  bool appears(const fs::path& file) const {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(file)) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // written whole
    return true;
  }
  // A file that cannot be opened reads as an empty string, so the token test's check for empty
  // also covers a missing file.
  std::string read(const fs::path& file) const {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::string label(const json& d, const char* name) {
    for (const auto& l : d["labels"])
      if (l["name"] == name) return l["text"].get<std::string>();
    return "<none>";
  }
};

TEST_F(MenuNotifications, TextsSetByTheOperatorShowDeletedOnesStayAndMessagesReachTheLog) {
  ASSERT_EQ(cloud("set-notification 1 'Welcome, season 2'"), 0);
  ASSERT_EQ(cloud("set n2 42"), 0);
  ASSERT_EQ(cloud("set-notification 3 'Update 1.4 is out'"), 0);
  ASSERT_EQ(cloud("set check 1"), 0);
  start("menu_notifications.txt");

  ASSERT_TRUE(appears(dir.path / "notes_first.json")) << read(dir.path / "korvan.log");
  const json first = json::parse(read(dir.path / "notes_first.json"));
  EXPECT_EQ(label(first, "Notification1"), "Welcome, season 2");
  EXPECT_EQ(label(first, "Notification2"), "42") << "a number shows as its digits";
  EXPECT_EQ(label(first, "Notification3"), "Update 1.4 is out");

  // While the menu runs.
  ASSERT_EQ(cloud("delete n3"), 0);
  // These changes follow the first dump and must reach the menu before its script ends, so nothing
  // slow belongs between them.
  ASSERT_EQ(cloud("set check 2"), 0);
  ASSERT_EQ(cloud("set-notification 1 'Double XP tonight'"), 0);
  ASSERT_EQ(cloud("send-message ops 'hello pilots'"), 0);

  ASSERT_TRUE(appears(dir.path / "exit"));
  EXPECT_EQ(read(dir.path / "exit"), "0\n") << read(dir.path / "korvan.log");
  const json later = json::parse(read(dir.path / "notes_later.json"));
  EXPECT_EQ(label(later, "Notification1"), "Double XP tonight") << "within the script's 4 s";
  EXPECT_EQ(label(later, "Notification2"), "42") << "a change to check changes nothing";
  EXPECT_EQ(label(later, "Notification3"), "Update 1.4 is out") << "a deleted node keeps its text";
  const std::string log = read(dir.path / "korvan.log");
  EXPECT_NE(log.find("Received a new message from: ops"), std::string::npos) << log;
  EXPECT_NE(log.find("Received Registration Token: "), std::string::npos);
}

TEST_F(MenuNotifications, TheRegistrationTokenIsMadeOnceAndKeptInTheDataFolder) {
  start("menu_token.txt");
  ASSERT_TRUE(appears(dir.path / "exit"));
  const std::string token = read(data() / "messaging_token");
  ASSERT_FALSE(token.empty());
  // Otherwise the next appears would return at once on the first run's exit file, before the
  // second run had finished.
  fs::remove(dir.path / "exit");
  start("menu_token.txt");
  ASSERT_TRUE(appears(dir.path / "exit"));
  EXPECT_EQ(read(data() / "messaging_token"), token);
  const std::string log = read(dir.path / "korvan.log");
  // Each start overwrites the log, so this line comes from the second run. The token's last
  // character is left out, so a file ending in a line break still matches.
  EXPECT_NE(log.find("Received Registration Token: " + token.substr(0, token.size() - 1)),
            std::string::npos);
}

}  // namespace
