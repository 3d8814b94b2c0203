// The menu against a real PostgreSQL server: the operator's texts and
// messages reach a running headless game through the server, score records
// land there, and a server that goes away and comes back neither stalls the
// game nor leaves it reading nothing. scripts/test.sh starts a throwaway
// server (scripts/pg-server.sh) and sets KORVAN_TEST_PG_URL; without it
// these tests are skipped. Each test has a database of its own on that
// server; the one that stops its server starts one of its own.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/app/run_tool.h"
#include "tests/services/pg_test_server.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The wall clock, as file times are stamped.
double wall_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::optional<double> modified_at(const fs::path& file) {
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) return std::nullopt;
  return static_cast<double>(info.st_mtim.tv_sec) +
         static_cast<double>(info.st_mtim.tv_nsec) * 1e-9;
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string label(const json& dump, const char* name) {
  for (const auto& l : dump["labels"])
    if (l["name"] == name) return l["text"].get<std::string>();
  return "<none>";
}

// The headless menu, started in the background on a server, dumping its
// state to live.json ten times a second until told to quit.
class RunningMenu {
 public:
  RunningMenu(const fs::path& dir, const std::string& url) : dir_(dir) {
    // A dump every 0.1 s of the wall clock for up to a minute; the test
    // ends it sooner with SIGTERM, which quits cleanly.
    std::ofstream script(dir / "live.txt");
    script << "# the menu's state ten times a second\n";
    for (int i = 0; i < 600; ++i) script << "wait 0.1\ndump live.json\n";
    script.close();
    const std::string cmd = "export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy; cd " +
                            shell_quoted(dir.string()) + " && exec " + shell_quoted(KORVAN_BINARY) +
                            " --headless --no-draw --offline --seed 7 --scene 1 --data-dir " +
                            shell_quoted((dir / "data").string()) + " --database-url " +
                            shell_quoted(url) + " --script live.txt > korvan.log 2>&1";
    const char* argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
    if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      pid_ = -1;
  }
  ~RunningMenu() {
    if (pid_ > 0) quit();
  }
  RunningMenu(const RunningMenu&) = delete;
  RunningMenu& operator=(const RunningMenu&) = delete;

  bool started() const { return pid_ > 0; }

  struct Seen {
    json dump;
    double written_at;  // the dump's file time
  };
  // The latest dump, whole.
  std::optional<Seen> latest() const {
    const fs::path file = dir_ / "live.json";
    const auto before = modified_at(file);
    if (!before) return std::nullopt;
    json dump = json::parse(read_text(file), nullptr, false);
    if (dump.is_discarded() || modified_at(file) != before) return std::nullopt;
    return Seen{std::move(dump), *before};
  }
  // The first dump for which `ok` holds, looked for until `patience` runs out.
  std::optional<Seen> until(const std::function<bool(const Seen&)>& ok,
                            std::chrono::milliseconds patience = 30s) const {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < give_up) {
      if (auto seen = latest(); seen && ok(*seen)) return seen;
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }
  std::optional<Seen> showing(const char* name, const std::string& text,
                              std::chrono::milliseconds patience = 30s) const {
    return until([&](const Seen& s) { return label(s.dump, name) == text; }, patience);
  }
  std::string log() const { return read_text(dir_ / "korvan.log"); }
  // The time `text` was first seen in the log, waiting up to `patience`.
  std::optional<double> logged(const std::string& text,
                               std::chrono::milliseconds patience = 30s) const {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < give_up) {
      if (log().find(text) != std::string::npos) return wall_now();
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }
  // SIGTERM, then the exit code (128 + 15 for a clean quit on it).
  int quit() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
};

class ServerMenu : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir.path / "data"); }

  // korvan-cloud on `url` (this test's database unless told); its exit code.
  int cloud(const std::string& args, const std::string& url = "") {
    return app_test::korvan_cloud(
               "--database-url " + shell_quoted(url.empty() ? url_ : url) + " " + args, dir.path)
        .exit_code;
  }

  testing_support::TempFolder dir{"korvan-server-menu"};
  pg_test::OwnDatabase database;  // this test's own, on the shared server
  const std::string& url_ = database.url();
};

TEST_F(ServerMenu, TheOperatorsTextsAndMessagesReachARunningMenuWithinASecond) {
  REQUIRE_PG_SERVER();
  ASSERT_EQ(cloud("set-notification 1 'Welcome, season 2'"), 0);
  ASSERT_EQ(cloud("set n2 42"), 0);
  ASSERT_EQ(cloud("set-notification 3 'Update 1.4 is out'"), 0);
  ASSERT_EQ(cloud("set check 1"), 0);
  RunningMenu menu(dir.path, url_);
  ASSERT_TRUE(menu.started());

  const auto first = menu.showing("Notification3", "Update 1.4 is out");
  ASSERT_TRUE(first) << menu.log();
  EXPECT_EQ(label(first->dump, "Notification1"), "Welcome, season 2");
  EXPECT_EQ(label(first->dump, "Notification2"), "42") << "a number shows as its digits";

  // Changes while the menu runs show within a second of being stored.
  struct Change {
    const char* args;
    const char* label;
    const char* shown;
  };
  for (const Change& change :
       {Change{"set-notification 1 'Double XP tonight'", "Notification1", "Double XP tonight"},
        Change{"set n2 2.5", "Notification2", "2.5"}}) {
    ASSERT_EQ(cloud(change.args), 0);
    const double stored = wall_now();
    const auto seen = menu.showing(change.label, change.shown);
    ASSERT_TRUE(seen) << change.args << "\n" << menu.log();
    EXPECT_LT(seen->written_at - stored, 1.0) << change.args;
  }

  // A deleted n3 keeps its last text and a new check changes nothing on
  // screen, however long the menu keeps polling; n1 changes last so the
  // dump compared is one read after both.
  const auto before = menu.latest();
  ASSERT_TRUE(before);
  ASSERT_EQ(cloud("delete n3"), 0);
  ASSERT_EQ(cloud("set check 2"), 0);
  const double touched = wall_now();
  ASSERT_EQ(cloud("set-notification 1 'See you tomorrow'"), 0);
  const auto after = menu.until([&](const RunningMenu::Seen& s) {
    return s.written_at > touched + 1.0 && label(s.dump, "Notification1") == "See you tomorrow";
  });
  ASSERT_TRUE(after) << menu.log();
  json labels_before = before->dump["labels"], labels_after = after->dump["labels"];
  for (json* labels : {&labels_before, &labels_after})
    for (auto& l : *labels)
      if (l["name"] == "Notification1") l["text"] = "";
  EXPECT_EQ(labels_after, labels_before) << "n3 deleted and check changed";
  EXPECT_EQ(label(after->dump, "Notification3"), "Update 1.4 is out");

  ASSERT_EQ(cloud("send-message ops 'hello pilots'"), 0);
  const double sent = wall_now();
  const auto received = menu.logged("Received a new message from: ops");
  ASSERT_TRUE(received) << menu.log();
  EXPECT_LT(*received - sent, 1.0);

  EXPECT_EQ(menu.quit(), 128 + SIGTERM) << menu.log();
  EXPECT_EQ(menu.log().find("runtime error"), std::string::npos) << menu.log();
}

TEST_F(ServerMenu, TwoSavesUnderTheSameNamesLeaveTheLaterScore) {
  REQUIRE_PG_SERVER();
  // Two runs of the same user and player name; seeds whose scores differ,
  // the later one lower, so a kept best would show.
  std::vector<std::string> scores;
  for (const int seed : {3, 7}) {
    const fs::path run = dir.path / ("run" + std::to_string(seed));
    fs::create_directories(run);
    const auto played = app_test::korvan(
        "--headless --no-draw --offline --scene 2 --seed " + std::to_string(seed) + " --data-dir " +
            shell_quoted((dir.path / "data").string()) + " --database-url " + shell_quoted(url_) +
            " --script " +
            shell_quoted(app_test::script_file("whole_run_to_saved_score.txt").string()),
        run, "KORVAN_USER_NAME=Tester ");
    ASSERT_EQ(played.exit_code, 0) << played.output;
    scores.push_back(app_test::read_json(run / "end_of_run.json")["score_text"]);
  }
  ASSERT_NE(scores[0], scores[1]) << "the seeds must give different scores";
  const auto record =
      app_test::korvan_cloud("--database-url " + shell_quoted(url_) + " get Tester Ann", dir.path);
  ASSERT_EQ(record.exit_code, 0) << record.output;
  EXPECT_EQ(record.output, scores[1] + "\n") << "first " << scores[0];
}

TEST_F(ServerMenu, AServerThatGoesAwayNeitherStallsTheMenuNorKeepsItFromReadingAgain) {
  REQUIRE_PG_SERVER();
  pg_test::OwnServer server;
  ASSERT_FALSE(server.url().empty()) << "scripts/pg-server.sh start failed";
  ASSERT_EQ(cloud("set-notification 1 before", server.url()), 0);
  RunningMenu menu(dir.path, server.url());
  ASSERT_TRUE(menu.started());
  ASSERT_TRUE(menu.showing("Notification1", "before")) << menu.log();

  ASSERT_TRUE(server.halt());
  const double halted = wall_now();
  const auto down = menu.until([&](const RunningMenu::Seen& s) { return s.written_at > halted; });
  ASSERT_TRUE(down);
  // Three seconds without a server: dumps keep coming and so do frames
  // (the menu's clock stands at time scale 0, so they are counted; `wait`
  // runs 60 a second of the wall clock, and a stalled frame would hold
  // both), and the text stays.
  const auto later =
      menu.until([&](const RunningMenu::Seen& s) { return s.written_at > down->written_at + 3.0; });
  ASSERT_TRUE(later) << "no dump for three seconds while the server was down\n" << menu.log();
  const auto frames = later->dump["frames"].get<long>() - down->dump["frames"].get<long>();
  EXPECT_GT(frames, 90) << "frames stalled while the server was down";
  EXPECT_EQ(label(later->dump, "Notification1"), "before");

  ASSERT_TRUE(server.resume());
  ASSERT_EQ(cloud("set-notification 1 after", server.url()), 0);
  // The reconnect waits out its backoff (at most 5 s), then reads again.
  EXPECT_TRUE(menu.showing("Notification1", "after", 20s)) << menu.log();
  EXPECT_EQ(menu.quit(), 128 + SIGTERM) << menu.log();
  // One line when the server went, one when it answered again: the failed
  // reconnects and the reads that failed meanwhile log nothing.
  const std::string log = menu.log();
  EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
  std::size_t failures = 0;
  for (auto at = log.find("[error]"); at != std::string::npos; at = log.find("[error]", at + 1))
    ++failures;
  EXPECT_EQ(failures, 1u) << log;
  EXPECT_NE(log.find("answers again"), std::string::npos) << log;
}

}  // namespace
