// The game and korvan-cloud with the games service on a server: both read
// what the server holds (skipped without KORVAN_TEST_PG_URL), and an
// unreachable server is one line and exit code 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/app/run_tool.h"
#include "tests/services/pg_test_server.h"
#include "tests/support/temp_folder.h"

namespace {

using app_test::korvan;
using app_test::korvan_cloud;
using app_test::RunResult;

constexpr const char* kBest = "CgkIqPvYy7sMEAIQDg";         // leaderboard_best_of_the_best
constexpr const char* kInsane = "CgkIqPvYy7sMEAIQBA";       // achievement_insane_gamer
constexpr const char* kAnnihilator = "CgkIqPvYy7sMEAIQAg";  // 250 steps

TEST(GamesServer, TheGameAndTheOperatorToolReadTheServersAchievementsAndLeaderboard) {
  REQUIRE_PG_SERVER();
  pg_test::OwnDatabase db;
  testing_support::TempFolder dir;
  const std::string flags =
      "--data-dir '" + (dir.path / "data").string() + "' --games-url '" + db.url() + "'";
  const std::string env = "XDG_CONFIG_HOME='" + dir.path.string() + "' ";

  // The first use makes the tables.
  const RunResult empty = korvan_cloud(flags + " top", dir.path);
  ASSERT_EQ(empty.exit_code, 0) << empty.output;
  EXPECT_EQ(empty.output, "(no scores)\n");

  const std::string me = pg_test::sql_value(db.url(), "SELECT current_user");
  pg_test::sql(db.url(),
               std::string("INSERT INTO korvan_achievements (id, steps, unlocked) VALUES") + " ('" +
                   kInsane + "', 1, true), ('" + kAnnihilator + "', 40, false)");
  pg_test::sql(
      db.url(),
      std::string("INSERT INTO korvan_scores (leaderboard, player, score, status) VALUES") + " ('" +
          kBest + "', 'Ann', 9050, 'verified'), ('" + kBest +
          "', current_user, 700, 'verified'), ('" + kBest +
          "', 'Cy', 9999, 'pending'),"
          " ('" +
          kBest + "', E'Ev\\x1b[2Jil', 5, 'verified')");

  const RunResult listed = korvan("--games-service " + flags, dir.path, env);
  ASSERT_EQ(listed.exit_code, 0) << listed.output;
  EXPECT_NE(listed.output.find("Player: " + me), std::string::npos) << listed.output;
  EXPECT_NE(listed.output.find("[x] Insane Gamer"), std::string::npos) << listed.output;
  EXPECT_NE(listed.output.find("[ ] Annihilator  40/250"), std::string::npos) << listed.output;
  EXPECT_NE(listed.output.find("1. Ann  90.50 s"), std::string::npos) << listed.output;
  EXPECT_NE(listed.output.find("2. " + me + "  7.00 s"), std::string::npos) << listed.output;
  // A name reaches the terminal escaped, never as its control characters.
  EXPECT_NE(listed.output.find("3. Ev\\x1b[2Jil  0.05 s"), std::string::npos) << listed.output;
  EXPECT_EQ(listed.output.find('\x1b'), std::string::npos) << listed.output;
  EXPECT_FALSE(std::filesystem::exists(dir.path / "data" / "games.db"))
      << "the local store is not used";

  const RunResult top = korvan_cloud(flags + " top 1", dir.path);
  ASSERT_EQ(top.exit_code, 0) << top.output;
  EXPECT_EQ(top.output, "1\tAnn\t9050\n");
}

TEST(GamesServer, AnUnreachableServerIsOneLineAndExitCodeTwo) {
  testing_support::TempFolder dir;
  // The game's printout has nothing true to print: an error, exit 5.
  const RunResult game = korvan("--games-service --data-dir '" + (dir.path / "data").string() +
                                    "' --games-url 'postgresql://korvan:hunter2@[::1:1/korvan'",
                                dir.path);
  EXPECT_EQ(game.exit_code, 5) << game.output;
  EXPECT_NE(game.output.find("korvan: cannot reach the games server"), std::string::npos)
      << game.output;
  EXPECT_EQ(game.output.find("hunter2"), std::string::npos) << game.output;
  EXPECT_EQ(game.output.find("[ ]"), std::string::npos) << game.output;
  const std::string data = "--data-dir '" + (dir.path / "data").string() + "' ";
  const std::string dead = "'postgresql://korvan:hunter2@127.0.0.1:1/korvan'";
  for (const std::string& args :
       {"--games-url " + dead + " top", "--games-url " + dead + " add-player Ann",
        "--database-url " + dead + " set-notification 1 hi", "--database-url " + dead + " export",
        "--database-url " + dead + " init-server"}) {
    const RunResult run = korvan_cloud(data + args, dir.path);
    EXPECT_EQ(run.exit_code, 2) << args << "\n" << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    EXPECT_NE(run.output.find("cannot reach the database server"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("hunter2"), std::string::npos) << run.output;
  }
}

}  // namespace
