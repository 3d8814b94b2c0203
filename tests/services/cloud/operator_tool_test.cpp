#include "services/cloud/operator_tool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "services/cloud/cloud_sdk.h"
#include "services/games/local_games_service.h"
#include "tests/services/cloud/pump.h"
#include "tests/support/temp_folder.h"

namespace services::cloud {
namespace {

struct Run {
  int code;
  std::string out;
  std::string err;
};

Run tool(const testing_support::TempFolder& dir, const std::vector<std::string>& args,
         const std::string& url = "") {
  std::ostringstream out, err;
  const int code = run_operator_tool({dir.path, url}, args, out, err);
  return {code, out.str(), err.str()};
}

TEST(OperatorTool, NotificationsScoresAndMessagesReachTheGamesDatabase) {
  testing_support::TempFolder dir;
  EXPECT_EQ(tool(dir, {"set-notification", "2", "Double XP weekend"}).code, 0);
  EXPECT_EQ(tool(dir, {"get", "n2"}).out, "Double XP weekend\n");
  EXPECT_EQ(tool(dir, {"get", "n1"}).out, "(no value)\n");

  {
    engine::MainThreadQueue queue;
    CloudSdk game(dir.path, queue);
    auto record = game.root_reference().child("Ada").child("Zed/2").set_value(20.15f);
    ASSERT_TRUE(services_test::finishes(record));
  }
  EXPECT_EQ(tool(dir, {"list-scores"}).out, "Ada\tZed/2\t20.15\n")
      << "notifications are not scores";
  // A record under a name with a slash reads back by keys or escaped.
  EXPECT_EQ(tool(dir, {"get", "Ada", "Zed/2"}).out, "20.15\n");
  EXPECT_EQ(tool(dir, {"get", "Ada/Zed\\/2"}).out, "20.15\n");
  EXPECT_EQ(tool(dir, {"get", "Ada/Zed/2"}).out, "(no value)\n");
  EXPECT_EQ(tool(dir, {"get", "Ada\\"}).code, 2) << "a path may not end inside an escape";

  const auto sent = tool(dir, {"send-message", "operator", "New season!"});
  ASSERT_EQ(sent.code, 0) << sent.err;
  const std::string id = sent.out.substr(0, sent.out.size() - 1);
  EXPECT_EQ(tool(dir, {"get", "messages/" + id + "/body"}).out, "New season!\n");

  const struct {
    const char* typed;
    const char* read;
  } values[] = {
      {"42", "42"}, {"-0.25", "-0.25"}, {"true", "true"}, {"42 ", "42 "}, {"1e999", "1e999"}};
  for (const auto& v : values) {
    EXPECT_EQ(tool(dir, {"set", "n2", v.typed}).code, 0);
    EXPECT_EQ(tool(dir, {"get", "n2"}).out, std::string(v.read) + "\n");
  }
  EXPECT_EQ(tool(dir, {"set", "/", "x"}).code, 2);
  EXPECT_EQ(tool(dir, {"delete", "n2"}).code, 0);
  EXPECT_EQ(tool(dir, {"get", "n2"}).out, "(no value)\n");
  EXPECT_EQ(tool(dir, {"delete", "/"}).code, 2) << "the whole tree is not removed by a slip";
}

TEST(OperatorTool, ListsRecordsUnderTheirUsersNamesNotTheirEscapedKeys) {
  testing_support::TempFolder dir;
  {
    engine::MainThreadQueue queue;
    CloudSdk game(dir.path, queue);
    auto root = game.root_reference();
    ASSERT_TRUE(services_test::finishes(root.child("~n1").child("Ann").set_value(8.5f)));
    ASSERT_TRUE(services_test::finishes(root.child("~none").child("Bo").set_value(2.0f)));
    ASSERT_TRUE(services_test::finishes(root.child("n1").set_value(Value::text("Welcome"))));
  }
  EXPECT_EQ(tool(dir, {"list-scores"}).out, "n1\tAnn\t8.5\n\tBo\t2\n");
}

TEST(OperatorTool, ExportAndImportCarryTheWholeTreeWithOddKeys) {
  testing_support::TempFolder from, to;
  EXPECT_EQ(tool(from, {"set-notification", "1", "Welcome \"back\""}).code, 0);
  {
    engine::MainThreadQueue queue;
    CloudSdk game(from.path, queue);
    auto a = game.root_reference().child("Ann/Bee").child("").set_value(8.5f);
    auto b = game.root_reference().child("check").set_value(Value::integer(3));
    auto c = game.root_reference().child("flag").set_value(Value::boolean(true));
    ASSERT_TRUE(services_test::finishes(a) && services_test::finishes(b) &&
                services_test::finishes(c));
  }
  const auto exported = tool(from, {"export"});
  ASSERT_EQ(exported.code, 0) << exported.err;
  const auto file = to / "tree.json";
  std::ofstream(file) << exported.out;
  EXPECT_EQ(tool(to, {"set-notification", "2", "replaced"}).code, 0);
  const auto imported = tool(to, {"import", file.string()});
  ASSERT_EQ(imported.code, 0) << imported.err;
  EXPECT_EQ(tool(to, {"export"}).out, exported.out);
  EXPECT_EQ(tool(to, {"get", "n2"}).out, "(no value)\n") << "the old tree is gone";
  EXPECT_EQ(tool(to, {"get", "Ann/Bee", ""}).out, "8.5\n");

  std::ofstream(to / "bad.json") << "[1, 2]";
  EXPECT_EQ(tool(to, {"import", (to / "bad.json").string()}).code, 2);
  EXPECT_EQ(tool(to, {"import", (to / "missing.json").string()}).code, 2);
  EXPECT_EQ(tool(to, {"get", "n1"}).out, "Welcome \"back\"\n")
      << "a refused import changes nothing";
}

TEST(OperatorTool, TopListsTheLocalLeaderboardBestFirst) {
  testing_support::TempFolder dir;
  EXPECT_EQ(tool(dir, {"top"}).out, "(no scores)\n");
  engine::MainThreadQueue queue;
  for (const auto& [player, score] : std::vector<std::pair<std::string, int>>{
           {"Ann", 300}, {"Bo", 500}, {"Cy", 300}, {"Di", 100}}) {
    auto config = games::parse_games_config(
        R"({"entries": [{"constant": "leaderboard_best", "id": "BEST", "kind": "leaderboard"}]})",
        "test");
    config.user_name = player;
    games::LocalGamesService games(dir / "games.db", config, queue);
    games.report_score(score, "BEST");
    ASSERT_TRUE(games.flush(std::chrono::seconds(10)));
  }
  // The local store's scores are nobody's check: each says so.
  EXPECT_EQ(tool(dir, {"top", "3"}).out,
            "1\tBo\t5.00 s\tunverified\n2\tAnn\t3.00 s\tunverified\n2\tCy\t3.00 s\tunverified\n");
  EXPECT_EQ(tool(dir, {"top"}).out,
            "1\tBo\t5.00 s\tunverified\n2\tAnn\t3.00 s\tunverified\n2\tCy\t3.00 s\tunverified\n"
            "4\tDi\t1.00 s\tunverified\n");
}

TEST(OperatorTool, TheEmbeddedStoresBackUpAndRestoreIntoAnotherDataFolder) {
  testing_support::TempFolder from, to;
  EXPECT_EQ(tool(from, {"set-notification", "1", "Welcome"}).code, 0);
  EXPECT_EQ(tool(from, {"set", "Ann/Zed", "8.5"}).code, 0);
  {
    engine::MainThreadQueue queue;
    auto config = games::parse_games_config(
        R"({"entries": [{"constant": "leaderboard_best", "id": "BEST", "kind": "leaderboard"},)"
        R"( {"constant": "achievement_kills", "id": "KILLS", "kind": "incremental", "steps_to_unlock": 50}]})",
        "test");
    config.user_name = "Ann";
    games::LocalGamesService games(from / "games.db", config, queue);
    games.report_score(852, "BEST");
    games.increment("KILLS", 7);
    ASSERT_TRUE(games.flush(std::chrono::seconds(10)));
  }
  const auto file = (from / "backup.jsonl").string();
  const auto backed = tool(from, {"backup", file});
  ASSERT_EQ(backed.code, 0) << backed.err;
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  const auto restored = tool(to, {"restore", file});
  ASSERT_EQ(restored.code, 0) << restored.err;
  EXPECT_EQ(tool(to, {"export"}).out, tool(from, {"export"}).out);
  EXPECT_EQ(tool(to, {"top"}).out, "1\tAnn\t8.52 s\tunverified\n");
  {
    engine::MainThreadQueue queue;
    auto config = games::parse_games_config(
        R"({"entries": [{"constant": "achievement_kills", "id": "KILLS", "kind": "incremental",)"
        R"( "steps_to_unlock": 50}]})",
        "test");
    games::LocalGamesService games(to / "games.db", config, queue);
    ASSERT_EQ(games.achievements().size(), 1u);
    EXPECT_EQ(games.achievements()[0].steps, 7);
  }
  // Never over what is there unless told; never another kind of backup.
  const auto twice = tool(to, {"restore", file});
  EXPECT_EQ(twice.code, 1);
  EXPECT_NE(twice.err.find("already holds"), std::string::npos) << twice.err;
  {
    // Not under a running game's feet.
    const int lock = open((to / "korvan.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    const auto busy = tool(to, {"restore", "--force", file});
    EXPECT_EQ(busy.code, 1);
    EXPECT_NE(busy.err.find("a game is using the data folder"), std::string::npos) << busy.err;
    close(lock);
  }
  EXPECT_EQ(tool(to, {"restore", "--force", file}).code, 0);
  std::ofstream(to / "server.jsonl") << R"({"korvan_backup": 1, "store": "server"})"
                                     << "\n";
  EXPECT_NE(
      tool(to, {"restore", "--force", (to / "server.jsonl").string()}).err.find("of a server"),
      std::string::npos);
  std::ofstream(to / "newer.jsonl") << R"({"korvan_backup": 2, "store": "embedded"})"
                                    << "\n";
  EXPECT_NE(tool(to, {"restore", "--force", (to / "newer.jsonl").string()}).err.find("newer"),
            std::string::npos);
  EXPECT_EQ(tool(to, {"get", "n1"}).out, "Welcome\n") << "a refused restore changes nothing";
}

TEST(OperatorTool, MakesAMissingDataFolderAndOpensNothingForAUsageError) {
  testing_support::TempFolder dir;
  const OperatorToolSettings deep{dir / "new" / "deeper", ""};
  std::ostringstream out, err;
  EXPECT_EQ(run_operator_tool(deep, {"set", "n2", "3.5"}, out, err), 0) << err.str();
  std::ostringstream out2, err2;
  EXPECT_EQ(run_operator_tool(deep, {"get", "n2"}, out2, err2), 0);
  EXPECT_EQ(out2.str(), "3.5\n");
  // A usage error is one line before anything is opened or made.
  const OperatorToolSettings fresh{dir / "untouched", ""};
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"frobnicate"}, {"set", "n2"}, {"verify", "--workers", "0"}}) {
    std::ostringstream o, e;
    EXPECT_EQ(run_operator_tool(fresh, args, o, e), 2);
    const std::string said = e.str();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.find("cloud database"), std::string::npos) << said;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "untouched"));
}

TEST(OperatorTool, BadUsageAndUnreachableDatabasesSayWhy) {
  testing_support::TempFolder dir;
  EXPECT_EQ(tool(dir, {}).code, 2);
  EXPECT_EQ(tool(dir, {"set-notification", "4", "x"}).code, 2);
  EXPECT_EQ(tool(dir, {"frobnicate"}).code, 2);
  const auto refused = tool(dir, {"set-notification", "1", "x"}, "postgresql://127.0.0.1:1/korvan");
  EXPECT_EQ(refused.code, 2);
  EXPECT_NE(refused.err.find("cannot reach the database server"), std::string::npos) << refused.err;
  // Every problem is one line, naming what went wrong.
  struct Bad {
    std::vector<std::string> args;
    const char* says;
  } bad[] = {
      {{}, "no command"},
      {{"frobnicate"}, "unknown command \"frobnicate\""},
      {{"get"}, "korvan-cloud get: PATH is required"},
      {{"top", "0"}, "korvan-cloud top: N: Value 0 not in range 1"},
      {{"top", "ten"}, "korvan-cloud top: "},
      {{"top", "1", "2"}, "korvan-cloud top: "},
      {{"verify", "--workers"}, "korvan-cloud verify: "},
      {{"remove-player", "Ann"}, "needs a PostgreSQL server's address"},
      {{"set", "/", "x"}, "is not a node's path"},
      {{"init-server"}, "needs a PostgreSQL server's address"},
      {{"add-player", "Ann"}, "needs a PostgreSQL server's address"},
  };
  for (const auto& b : bad) {
    const auto run = tool(dir, b.args);
    EXPECT_EQ(run.code, 2) << b.says;
    EXPECT_NE(run.err.find(b.says), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"get", "n1"}, {"export"}, {"init-server"}, {"list-scores"}}) {
    const auto down = tool(dir, args, "postgresql://korvan:hunter2@127.0.0.1:1/korvan");
    EXPECT_EQ(down.code, 2) << args[0];
    EXPECT_EQ(std::count(down.err.begin(), down.err.end(), '\n'), 1) << down.err;
    EXPECT_EQ(down.err.find("hunter2"), std::string::npos) << down.err;
  }
}

TEST(OperatorTool, PrintsHostileNamesSafely) {
  struct Case {
    std::string text;
    const char* shown;
  } cases[] = {
      {"Ann", "Ann"},
      {"Zo\xc3\xab \xe2\x98\x85", "Zo\xc3\xab \xe2\x98\x85"},  // valid UTF-8 stays
      {"a\tb\nc\rd", "a\\x09b\\x0ac\\x0dd"},
      {"\x1b[2J\x1b]0;owned\x07", "\\x1b[2J\\x1b]0;owned\\x07"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7f", "del\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"bad\xff\xfe", "bad\\xff\\xfe"},
      {"cut\xe2\x98", "cut\\xe2\\x98"},           // a sequence cut short
      {"over\xc0\xaf", "over\\xc0\\xaf"},         // an overlong '/'
      {"sur\xed\xa0\x80", "sur\\xed\\xa0\\x80"},  // a surrogate
      {"c1\xc2\x9b", "c1\\u009b"},
      {"rtl\xe2\x80\xae"
       "evil",
       "rtl\\u202eevil"},
      {"a/b", "a/b"},
  };
  for (const auto& c : cases) EXPECT_EQ(print_safely(c.text), c.shown) << c.text;
  EXPECT_EQ(print_safely("a/b\\c", true), "a\\/b\\\\c") << "a path's key reads back";

  testing_support::TempFolder dir;
  {
    engine::MainThreadQueue queue;
    CloudSdk game(dir.path, queue);
    auto a = game.root_reference().child("u\x1b[31m").child("Bob\tBob\n").set_value(1.5f);
    auto b = game.root_reference().child("v").child("x").set_value(Value::text("hi\x1b]0;t\x07"));
    ASSERT_TRUE(services_test::finishes(a));
    ASSERT_TRUE(services_test::finishes(b));
  }
  EXPECT_EQ(tool(dir, {"list-scores"}).out,
            "u\\x1b[31m\tBob\\x09Bob\\x0a\t1.5\nv\tx\thi\\x1b]0;t\\x07\n");
  EXPECT_EQ(tool(dir, {"get", "v", "x"}).out, "hi\\x1b]0;t\\x07\n");
  EXPECT_EQ(tool(dir, {"get", "v"}).out, "x = hi\\x1b]0;t\\x07\n");
}

}  // namespace
}  // namespace services::cloud
