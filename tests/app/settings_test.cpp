// The settings as the game and korvan-cloud resolve them (one function for
// both), fed hostile configuration files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "app/korvan/app_config.h"
#include "engine/core/log.h"
#include "tests/support/temp_folder.h"

namespace korvan {
namespace {

namespace fs = std::filesystem;

// Configuration files are written into a temporary folder, resolved, and checked by the resulting
// values, the log lines and any usage error; one test instead looks for the game's data files from
// a program's path. The folder serves as data folder and config folder at once unless a test
// passes its own paths, so write() followed by resolve() covers the plain case. A LogCapture has
// to exist before the call whose lines are counted.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    // The environment outranks the file, so a variable from the shell, or one left by another test
    // in this process, would replace the values a test writes. The precedence test below ends with
    // KORVAN_USER_NAME still set.
    unsetenv("KORVAN_DATABASE_URL");
    unsetenv("KORVAN_USER_NAME");
    unsetenv("KORVAN_GAMES_URL");
  }
  testing_support::TempFolder dir;
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // resolve() reads it. A second call replaces the text but keeps the file's permission bits.
  void write(const std::string& text) { std::ofstream(dir / "korvan.json") << text; }
  ResolvedSettings resolve(const std::string& config_file = "") {
    // The fields go by position: data folder, file named with --config, database URL flag, config
    // folder, games URL flag. An empty string means the option was not given.
    return resolve_settings({dir.path, config_file, "", dir.path, ""});
  }
};

TEST_F(Settings, EveryWrongTypedSettingIsOneLineNamingItAndKeepsItsDefault) {
  const AppConfig defaults;
  struct Case {
    const char* json;
    // Matched by position: entry i must occur in log line i, and the counts must agree. For
    // "fire": [true, 2] that makes three lines, one for each bad element and one for the action
    // left without a key.
    std::vector<const char*> lines;  // each line must name this
  } cases[] = {
      {R"({"database_url": 5})", {"\"database_url\" must be a string, not number"}},
      {R"({"user_name": ["x"]})", {"\"user_name\" must be a string, not array"}},
      {R"({"games_url": false})", {"\"games_url\" must be a string, not boolean"}},
      {R"({"database_url": 1, "user_name": null})", {"\"database_url\"", "\"user_name\""}},
      {R"({"keys": 3})", {"\"keys\" must be an object"}},
      {R"({"keys": {"fire": "Space"}})", {"\"keys.fire\" must be a list of key names"}},
      {R"({"keys": {"fire": []}})", {"\"keys.fire\" is empty"}},
      {R"({"keys": {"fire": ["Nope"]}})",
       {"\"keys.fire[0]\": unknown key \"Nope\"", "\"keys.fire\" names no usable key"}},
      {R"({"keys": {"fire": [true, 2]}})",
       {"\"keys.fire[0]\" must be a key name", "\"keys.fire[1]\"", "\"keys.fire\" names no"}},
      {R"({"keys": {"jump": ["J"]}})", {"\"keys.jump\" is not an action"}},
      {R"({"databse_url": "x"})", {"unknown setting \"databse_url\""}},
      {R"({"fps": 5})", {"\"fps\" must be a whole number of frames per second from 10 to 1000"}},
      {R"({"fps": 60.5})", {"\"fps\" must be a whole number"}},
      {R"({"fps": "60"})", {"\"fps\" must be a whole number"}},
      {R"({"show_fps": 1})", {"\"show_fps\" must be true or false, not number"}},
      {R"({"renderer": "vulkan"})",
       {"\"renderer\" must be \"gpu\", \"cpu\" or \"auto\", not \"vulkan\""}},
      {R"({"renderer": 1})", {"\"renderer\" must be \"gpu\", \"cpu\" or \"auto\", not number"}},
      {R"([1, 2])", {"not a JSON object"}},
      {R"({"database_url": )", {"not a JSON object"}},
      {"", {"not a JSON object"}},
  };
  for (const auto& c : cases) {
    write(c.json);
    // A fresh capture for each case, so lines from the previous case do not count towards this
    // one.
    engine::LogCapture log;
    const ResolvedSettings r = resolve();
    // A broken korvan.json found in the folder is logged and the program goes on with its
    // defaults; a usage error is kept for a file named with --config.
    EXPECT_FALSE(r.usage_error) << c.json;
    EXPECT_EQ(r.config.database_url, defaults.database_url) << c.json;
    EXPECT_FALSE(r.config.user_name) << c.json;
    EXPECT_EQ(r.config.games_url, "") << c.json;
    EXPECT_TRUE(r.config.keys.empty()) << c.json << ": an action keeps its default keys";
    EXPECT_EQ(r.config.fps, 0) << c.json;
    EXPECT_FALSE(r.config.show_fps) << c.json;
    EXPECT_EQ(r.config.renderer, "") << c.json << ": the backend is left to the machine";
    const auto lines = log.lines();
    // Fatal on purpose: the loop below runs over the logged lines and indexes c.lines with the
    // same i, so a surplus line would read past the end of the vector.
    ASSERT_EQ(lines.size(), c.lines.size()) << c.json;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].level, engine::LogLevel::Error);
      EXPECT_NE(lines[i].text.find(c.lines[i]), std::string::npos) << lines[i].text;
      EXPECT_NE(lines[i].text.find("korvan.json"), std::string::npos) << lines[i].text;
      EXPECT_EQ(lines[i].text.find('\n'), std::string::npos);
    }
  }
}

// Climbs the order one layer at a time, with a different value in each so that the winner shows:
// sqlite:file.db from the file, sqlite:env.db from the environment, sqlite:flag.db from the flag.
TEST_F(Settings, GoodSettingsAndTheOrderFileEnvironmentFlag) {
  write(R"({"database_url": "sqlite:file.db", "user_name": "Ann", "games_url": "postgresql://f/g",
            "keys": {"fire": ["Space", 7, "Nope"], "swap": ["K", "L"]}, "renderer": "cpu",
            "fps": 144, "show_fps": true})");
  engine::LogCapture log;
  ResolvedSettings r = resolve();
  EXPECT_EQ(r.config.data_folder, dir.path);
  EXPECT_EQ(r.config.database_url, "sqlite:file.db");
  EXPECT_EQ(r.config.user_name, "Ann");
  EXPECT_EQ(r.config.games_url, "postgresql://f/g");
  EXPECT_EQ(r.config.keys["fire"], std::vector<std::string>{"Space"}) << "the good keys stay";
  EXPECT_EQ(r.config.keys["swap"], (std::vector<std::string>{"K", "L"}));
  EXPECT_EQ(r.config.fps, 144);
  EXPECT_TRUE(r.config.show_fps);
  EXPECT_EQ(r.config.renderer, "cpu");
  // 7 is not a name and "Nope" is not a known key, which makes two lines. "Space" remains, so the
  // further line about an action without a usable key does not appear.
  EXPECT_EQ(log.lines().size(), 2u) << "one line for each bad key";

  setenv("KORVAN_DATABASE_URL", "sqlite:env.db", 1);
  setenv("KORVAN_USER_NAME", "Bea", 1);
  setenv("KORVAN_GAMES_URL", "postgresql://e/g", 1);
  r = resolve();
  EXPECT_EQ(r.config.database_url, "sqlite:env.db");
  EXPECT_EQ(r.config.user_name, "Bea");
  EXPECT_EQ(r.config.games_url, "postgresql://e/g");
  // The variables are still set here, so the flags have to beat the environment as well as the
  // file.
  r = resolve_settings({dir.path, "", "sqlite:flag.db", dir.path, "postgresql://flag/g"});
  EXPECT_EQ(r.config.database_url, "sqlite:flag.db");
  EXPECT_EQ(r.config.games_url, "postgresql://flag/g");
  unsetenv("KORVAN_GAMES_URL");

  // --config FILE instead of the data folder's korvan.json.
  unsetenv("KORVAN_DATABASE_URL");
  // korvan.json still says sqlite:file.db, so getting sqlite:other.db shows that the named file is
  // read in its place. The database variable had to be cleared first, since it would outrank
  // either file.
  std::ofstream(dir / "other.json") << R"({"database_url": "sqlite:other.db"})";
  r = resolve((dir / "other.json").string());
  EXPECT_EQ(r.config.database_url, "sqlite:other.db");
}

// Passes through three states in order: the file in the data folder alone, in both folders, then
// in the config folder alone. The resolving call stays the same, so the files on disk make the
// difference.
TEST_F(Settings, KorvanJsonLivesInTheConfigFolderAndTheDataFoldersCopyIsStillRead) {
  testing_support::TempFolder config;
  write(R"({"database_url": "sqlite:old.db"})");  // the data folder's copy
  // Unlike resolve(), this keeps the config folder apart from the data folder.
  const auto from = [&] { return resolve_settings({dir.path, "", "", config.path, ""}); };
  {
    // No korvan.json in the config folder: the data folder's, with one line.
    engine::LogCapture log;
    const ResolvedSettings r = from();
    EXPECT_EQ(r.config.database_url, "sqlite:old.db");
    EXPECT_EQ(r.config.config_file, dir / "korvan.json");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].text.find("for compatibility"), std::string::npos);
    EXPECT_NE(log.lines()[0].text.find((config / "korvan.json").string()), std::string::npos)
        << "the line says where the file belongs";
  }
  std::ofstream(config / "korvan.json") << R"({"database_url": "sqlite:new.db"})";
  {
    engine::LogCapture log;
    const ResolvedSettings r = from();
    EXPECT_EQ(r.config.database_url, "sqlite:new.db");
    EXPECT_EQ(r.config.config_file, config / "korvan.json");
    EXPECT_EQ(log.count("not read"), 1) << "the copy left in the data folder is named";
  }
  // With the old copy gone there is nothing left to report, so the last state must be silent.
  fs::remove(dir / "korvan.json");
  {
    engine::LogCapture log;
    EXPECT_EQ(from().config.database_url, "sqlite:new.db");
    EXPECT_TRUE(log.lines().empty());
  }
}

TEST_F(Settings, AProgramFindsItsDataUnderItsPrefixThenBesideItAndNeverInTheSourceTree) {
  // SetUp does not clear this one. It is removed here so that the result rests on the program's
  // path.
  unsetenv("KORVAN_GAMES_CONFIG");
  const fs::path program = dir / "prefix" / "bin" / "korvan";
  fs::create_directories(program.parent_path());
  // lexically_normal folds any ".." steps as text, without looking at the disk, where this folder
  // does not exist yet.
  const fs::path installed =
      (program.parent_path() / kDataFolderFromProgram / "games.json").lexically_normal();
  EXPECT_EQ(find_games_config(program), installed)
      << "found nowhere: the installed place, for the error line, not the source tree";
  std::ofstream(program.parent_path() / "games.json") << "{}";
  EXPECT_EQ(find_games_config(program), program.parent_path() / "games.json");
  // The copy beside the program stays in place, so the next lookup has both to choose from and
  // must prefer the installed one.
  fs::create_directories(installed.parent_path());
  std::ofstream(installed) << "{}";
  EXPECT_EQ(find_games_config(program), installed);
  // No links.json is created: the expected answer is its installed place, even though the file is
  // absent.
  EXPECT_EQ(find_links_config(program), installed.parent_path() / "links.json");
}

// A password in korvan.json is safe only in a file nobody else reads.
TEST_F(Settings, APasswordInAConfigFileOthersMayReadIsOneWarning) {
  // The warning needs both a password and a mode that lets others read: 0640 is enough because the
  // group may read, 0600 is not, and a URL with a user name but no password passes even at 0644.
  const struct {
    const char* text;
    mode_t mode;
    bool warned;
  } cases[] = {
      {R"({"games_url": "postgresql://ann:hunter2@db/korvan"})", 0644, true},
      {R"({"database_url": "host=db password=hunter2"})", 0640, true},
      {R"({"games_url": "postgresql://ann:hunter2@db/korvan"})", 0600, false},
      {R"({"games_url": "postgresql://ann@db/korvan"})", 0644, false},
  };
  for (const auto& c : cases) {
    write(c.text);
    // Set after each write, because a new file's mode depends on the umask and a rewritten one
    // keeps the mode of the case before.
    ASSERT_EQ(chmod((dir / "korvan.json").c_str(), c.mode), 0);
    engine::LogCapture log;
    resolve();
    EXPECT_EQ(log.contains("chmod 600"), c.warned) << c.text << " " << c.mode;
    // The warning must not copy the password into the log.
    EXPECT_FALSE(log.contains("hunter2")) << c.text;
  }
}

TEST_F(Settings, OnlyARegularFileIsRead) {
  // A folder, a FIFO with no writer (must not wait), a device, a file too big.
  fs::create_directory(dir / "folder");
  // Opening a FIFO for reading normally blocks until a writer appears, so a careless open would
  // hang the test instead of failing it.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  {
    std::ofstream big(dir / "big.json");
    // The name alone fills kMaxConfigBytes, so the JSON around it takes the file over the limit.
    // The text is otherwise valid, which leaves size as the reason for refusal.
    big << R"({"user_name": ")" << std::string(kMaxConfigBytes, 'a') << R"("})";
  }
  struct Case {
    fs::path file;
    const char* why;
  } cases[] = {
      {dir / "folder", "is a folder"},
      {dir / "fifo", "is a FIFO"},
      {"/dev/null", "is a device"},
      {dir / "big.json", "is larger than"},
  };
  for (const auto& c : cases) {
    // Named with --config: a usage error.
    const ResolvedSettings named = resolve(c.file.string());
    // Fatal, since the next lines dereference the optional.
    ASSERT_TRUE(named.usage_error) << c.file;
    EXPECT_NE(named.usage_error->find(c.why), std::string::npos) << *named.usage_error;
    EXPECT_NE(named.usage_error->find(c.file.string()), std::string::npos);
    // As the data folder's korvan.json: one line and the defaults.
    fs::remove_all(dir / "korvan.json");
    // Files from the temporary folder are moved into place, which is why the --config check has to
    // come first. /dev/null has /dev as its parent, so it is reached through a link instead.
    if (c.file.parent_path() == dir.path)
      fs::rename(c.file, dir / "korvan.json");
    else
      fs::create_symlink(c.file, dir / "korvan.json");
    engine::LogCapture log;
    const ResolvedSettings in_folder = resolve();
    EXPECT_FALSE(in_folder.usage_error);
    EXPECT_EQ(log.lines().size(), 1u) << c.file;
    EXPECT_TRUE(log.contains(c.why)) << c.file;
    EXPECT_EQ(in_folder.config.database_url, AppConfig{}.database_url);
  }

  const ResolvedSettings missing = resolve((dir / "nowhere.json").string());
  ASSERT_TRUE(missing.usage_error);
  EXPECT_NE(missing.usage_error->find("no such file"), std::string::npos);
  // The last case left the oversized file under this name; it has to go before the test of a
  // folder without korvan.json.
  fs::remove_all(dir / "korvan.json");
  engine::LogCapture log;
  EXPECT_FALSE(resolve().usage_error) << "no korvan.json is no error";
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace korvan
