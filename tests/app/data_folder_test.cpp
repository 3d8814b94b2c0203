// One owner per data folder, bad input at start-up and signals, each tried
// on the built programs: two real processes on one folder, a FIFO for a
// configuration file, a file-size limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "game/core/names.h"
#include "tests/support/fault_fs.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct RunResult {
  int exit_code;
  std::string output;
};

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs a shell command line in `cwd` with the test drivers; the output
// (stdout and stderr) goes through a pipe, so a file-size limit set by the
// command does not reach it.
RunResult shell(const std::string& line, const fs::path& cwd) {
  const fs::path log = cwd / "shell.log";
  const std::string cmd = "cd '" + cwd.string() +
                          "' && (export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy; " + line +
                          "; echo \"exit=$?\") 2>&1 | cat > '" + log.string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  std::string out = read_text(log);
  const auto at = out.rfind("exit=");
  if (at == std::string::npos) return {-1, out};
  const int code = std::stoi(out.substr(at + 5));
  out.erase(at);
  return {code, out};
}

std::string korvan(const std::string& args) {
  return std::string("'") + KORVAN_BINARY + "' " + args;
}
std::string korvan_cloud(const std::string& args) {
  return std::string("'") + KORVAN_CLOUD_BINARY + "' " + args;
}

// A program started in the background, with its output in a file.
class Background {
 public:
  Background(const std::vector<std::string>& args, const fs::path& log) {
    std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Background() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  pid_t pid() const { return pid_; }
  // Stops it with `signal` and returns its exit code (-1 if a signal ended it).
  int stop(int signal) {
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

std::string table_of(const fs::path& dump) {
  std::ifstream in(dump);
  return json::parse(in)["preferences"][std::string(names::pref::kHighscoreTable)];
}

class DataFolder : public ::testing::Test {
 protected:
  testing_support::TempFolder dir;
  fs::path data() const { return dir / "data"; }
  std::string in_data() const { return "--data-dir '" + data().string() + "' "; }
  // A whole run in the game scene that ends with NAME saved, then a dump.
  fs::path run_script(const std::string& name, const std::string& dump) {
    fs::path file = dir / (name + ".txt");
    std::ofstream(file) << "advance 20\ntap Skip\ntap NameField\ntype " << name
                        << "\ntap Save\nadvance 0.5\ndump " << dump << "\n";
    return file;
  }
};

TEST_F(DataFolder, ASecondCopyLosesNothingOfTheFirstsAndWritesNothingBack) {
  // What the folder holds before: one saved run by Ann on the games service
  // as Tester.
  RunResult seeded =
      shell("KORVAN_USER_NAME=Tester " +
                korvan("--headless --no-draw --seed 7 --scene 2 " + in_data() + "--script '" +
                       run_script("Ann", "seeded.json").string() + "'"),
            dir.path);
  ASSERT_EQ(seeded.exit_code, 0) << seeded.output;
  const std::string table = table_of(dir / "seeded.json");
  ASSERT_NE(table.find("Ann"), std::string::npos) << table;

  // The first copy owns the folder until it is told to stop.
  Background first({KORVAN_BINARY, "--headless", "--no-draw", "--scene", "1", "--frames",
                    "2000000000", "--data-dir", data().string()},
                   dir / "first.log");
  ASSERT_GT(first.pid(), 0);
  const std::string owner = "pid " + std::to_string(first.pid()) + "\n";
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (read_text(data() / "korvan.lock").find(owner) == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << read_text(dir / "first.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string holder = "in use by process " + std::to_string(first.pid()) + ", started ";

  // A window says who holds the folder and exits with code 3.
  const RunResult window = shell(korvan(in_data()), dir.path);
  EXPECT_EQ(window.exit_code, 3) << window.output;
  EXPECT_NE(window.output.find(holder), std::string::npos) << window.output;

  // A headless second copy plays a whole run on a temporary copy: it sees
  // what the folder held, and keeps its own run to itself.
  const RunResult second =
      shell("KORVAN_USER_NAME=Bob " +
                korvan("--headless --no-draw --seed 7 --scene 2 " + in_data() + "--script '" +
                       run_script("Bob", "second.json").string() + "'"),
            dir.path);
  ASSERT_EQ(second.exit_code, 0) << second.output;
  EXPECT_NE(second.output.find(holder), std::string::npos) << second.output;
  const auto copy_at = second.output.find("temporary copy (");
  ASSERT_NE(copy_at, std::string::npos) << second.output;
  EXPECT_NE(second.output.find("writes nothing back"), std::string::npos);
  const auto copy_start = copy_at + std::string("temporary copy (").size();
  const fs::path copy =
      second.output.substr(copy_start, second.output.find(')', copy_start) - copy_start);
  EXPECT_FALSE(fs::exists(copy)) << "the temporary copy is removed";
  const std::string seen = table_of(dir / "second.json");
  EXPECT_NE(seen.find("Ann"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Bob"), std::string::npos) << seen;
  // Its save said it lasts until quit, and the quit said it was not kept.
  std::ifstream second_dump(dir / "second.json");
  const json second_json = json::parse(second_dump);
  std::string rank;
  for (const auto& l : second_json["labels"])
    if (l["name"] == "SaveConfirmationRank") rank = l["text"];
  EXPECT_EQ(rank, "Saved: 1ST, until quit");
  EXPECT_NE(
      second.output.find("Nothing this run saved was kept: it played on a temporary copy of " +
                         data().string()),
      std::string::npos)
      << second.output;

  // The printout of the games service reads beside the owner.
  const RunResult printed = shell(korvan("--games-service " + in_data()), dir.path);
  EXPECT_EQ(printed.exit_code, 0) << printed.output;
  EXPECT_NE(printed.output.find("Tester"), std::string::npos) << printed.output;

  // SIGTERM: a clean quit with its line and 128 + 15.
  EXPECT_EQ(first.stop(SIGTERM), 128 + SIGTERM);
  EXPECT_NE(read_text(dir / "first.log").find("(SIGTERM); saving and quitting"), std::string::npos)
      << read_text(dir / "first.log");

  // Nothing of the second copy reached the folder; everything of before is there.
  const fs::path after = dir / "after.txt";
  std::ofstream(after) << "dump after.json\n";
  const RunResult read_back = shell(
      korvan("--headless --no-draw --scene 1 " + in_data() + "--script '" + after.string() + "'"),
      dir.path);
  ASSERT_EQ(read_back.exit_code, 0) << read_back.output;
  EXPECT_EQ(read_back.output.find("temporary copy"), std::string::npos) << "the lock was freed";
  EXPECT_EQ(table_of(dir / "after.json"), table);
  const RunResult board = shell(korvan("--games-service " + in_data()), dir.path);
  EXPECT_NE(board.output.find("Tester"), std::string::npos) << board.output;
  EXPECT_EQ(board.output.find("Bob"), std::string::npos) << board.output;
}

TEST_F(DataFolder, BadStartUpInputIsOneLineAndTheDocumentedExitCode) {
  fs::create_directories(data());
  fs::create_directory(dir / "folder");
  struct Case {
    std::string args;
    int exit_code;
    const char* line;
  } cases[] = {
      {"--config '" + (dir / "missing.json").string() + "'", 2, "no such file"},
      {"--config '" + (dir / "folder").string() + "'", 2, "is a folder"},
      {"--config /dev/null", 2, "is a device"},
  };
  for (const auto& c : cases) {
    const RunResult run =
        shell(korvan("--headless --frames 1 --no-draw " + in_data() + c.args), dir.path);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args << "\n" << run.output;
    EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
  }
  // A FIFO as the data folder's korvan.json: never waited on; the game
  // starts with one line and the defaults.
  ASSERT_EQ(mkfifo((data() / "korvan.json").c_str(), 0600), 0);
  const RunResult fifo =
      shell("timeout 120 " + korvan("--headless --frames 1 --no-draw " + in_data()), dir.path);
  EXPECT_EQ(fifo.exit_code, 0) << fifo.output;
  EXPECT_NE(fifo.output.find("korvan.json: is a FIFO; using defaults"), std::string::npos)
      << fifo.output;
}

// What a player (or another program) may leave in the folder under the
// names the game makes: a lock that is a link to someone else's file, FIFOs
// where the game appends or reads. None is followed or waited on: each is
// one line, skipped, and the run is played and saved.
TEST_F(DataFolder, ALinkedLockAndFifosUnderTheGamesNamesAreSkippedNotFollowed) {
  fs::create_directories(data() / "replays");
  std::ofstream(dir / "victim.txt") << "not the game's\n";
  fs::create_symlink(dir / "victim.txt", data() / "korvan.lock");
  for (const char* name : {"analytics.jsonl", "replays/index.tsv", "messaging_token"})
    ASSERT_EQ(mkfifo((data() / name).c_str(), 0600), 0) << name;
  const RunResult run =
      shell("timeout 120 " + korvan("--headless --no-draw --scene 2 --online " + in_data() +
                                    "--script '" + run_script("Ann", "fifo.json").string() + "'"),
            dir.path);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(read_text(dir / "victim.txt"), "not the game's\n") << "the link was not followed";
  EXPECT_NE(run.output.find("korvan.lock: it is a symbolic link"), std::string::npos) << run.output;
  for (const char* name : {"analytics.jsonl", "replays/index.tsv", "messaging_token"}) {
    const std::string line = "Skipped " + (data() / name).string() + ": it is a FIFO";
    const auto at = run.output.find(line);
    EXPECT_NE(at, std::string::npos) << name << "\n" << run.output;
    EXPECT_EQ(run.output.find(line, at + 1), std::string::npos) << "said once: " << name;
  }
  EXPECT_NE(read_text(dir / "fifo.json").find("Ann"), std::string::npos) << "the run was saved";
}

// A disk that takes no more: the save's confirmation says so on the menu,
// not only in the log.
TEST_F(DataFolder, ASaveOntoAFullDiskSaysSoOnScreen) {
  testing_support::SmallDisk disk(std::size_t{8} << 20);
  if (!disk.available()) GTEST_SKIP() << "mounting a small disk needs root";
  const std::string here = "--data-dir '" + (disk.path() / "data").string() + "' ";
  // The stores made while there is room, then the disk filled.
  ASSERT_EQ(shell(korvan("--headless --no-draw --frames 5 " + here), dir.path).exit_code, 0);
  ASSERT_TRUE(disk.fill());
  const RunResult run = shell(korvan("--headless --no-draw --seed 7 --scene 2 " + here +
                                     "--script '" + run_script("Ann", "full.json").string() + "'"),
                              dir.path);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::ifstream dump(dir / "full.json");
  const json full = json::parse(dump);
  std::map<std::string, std::string> labels;
  for (const auto& l : full["labels"]) labels[l["name"]] = l["text"];
  EXPECT_EQ(labels["SaveConfirmationTitle"], "NOT SAVED") << run.output;
  EXPECT_EQ(labels["SaveConfirmationRank"], "The disk did not take it; retrying");
}

TEST_F(DataFolder, TheFileSizeLimitIsALineAndACleanQuitNotADeath) {
  fs::create_directories(data());
  const RunResult run =
      shell("ulimit -f 0; " + korvan("--headless --frames 30 --no-draw " + in_data()), dir.path);
  EXPECT_EQ(run.exit_code, 1) << run.output << "(128 + " << SIGXFSZ << " is a death)";
  EXPECT_NE(run.output.find("file-size limit was reached (SIGXFSZ)"), std::string::npos)
      << run.output;
}

TEST_F(DataFolder, KorvanCloudFindsTheDatabaseAsTheGameDoes) {
  fs::create_directories(data());
  std::ofstream(data() / "korvan.json") << R"({"database_url": "sqlite:from_file.db"})";
  const std::string set = "set-notification 1 hello";
  struct Case {
    std::string before;  // environment
    std::string flags;
    const char* file;
  } cases[] = {
      {"", "", "from_file.db"},
      {"KORVAN_DATABASE_URL=sqlite:from_env.db ", "", "from_env.db"},
      {"KORVAN_DATABASE_URL=sqlite:from_env.db ", "--database-url sqlite:from_flag.db ",
       "from_flag.db"},
  };
  for (const auto& c : cases) {
    const RunResult run = shell(c.before + korvan_cloud(in_data() + c.flags + set), dir.path);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(fs::exists(data() / c.file)) << c.file;
  }
  std::ofstream(dir / "other.json") << R"({"database_url": "sqlite:from_config.db"})";
  const RunResult named =
      shell(korvan_cloud(in_data() + "--config '" + (dir / "other.json").string() + "' get n1"),
            dir.path);
  EXPECT_EQ(named.exit_code, 0) << named.output;
  EXPECT_EQ(named.output, "(no value)\n");
  EXPECT_TRUE(fs::exists(data() / "from_config.db"));

  const RunResult missing = shell(
      korvan_cloud(in_data() + "--config '" + (dir / "nope.json").string() + "' get n1"), dir.path);
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_NE(missing.output.find("no such file"), std::string::npos) << missing.output;

  // A keyword string is a server address (here one that nobody answers
  // at), never a file, and its password is never shown.
  const RunResult keywords = shell(
      korvan_cloud(in_data() + "--database-url 'host=127.0.0.1 port=1 password=hunter2' get n1"),
      dir.path);
  EXPECT_EQ(keywords.exit_code, 2);
  EXPECT_NE(keywords.output.find("cannot reach the database server"), std::string::npos)
      << keywords.output;
  EXPECT_EQ(keywords.output.find("hunter2"), std::string::npos) << keywords.output;
  EXPECT_FALSE(fs::exists(data() / "host=127.0.0.1 port=1 password=hunter2"));
}

}  // namespace
