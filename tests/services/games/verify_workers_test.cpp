// The verifier's workers in one process (against a real server, skipped
// without KORVAN_TEST_PG_URL; the ThreadSanitizer run covers it too): a
// stand-in for the game that passes every replay, so what is tested is the
// sharing of the queue.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "services/games/postgres_games_service.h"
#include "services/games/score_verification.h"
#include "tests/services/pg_test_server.h"
#include "tests/support/temp_folder.h"

namespace services::games {
namespace {

TEST(VerifyWorkers, ShareTheQueueAndCheckEachRunOnce) {
  REQUIRE_PG_SERVER();
  pg_test::OwnDatabase db;
  testing_support::TempFolder dir;
  std::string error;
  bool unreachable = false;
  ASSERT_TRUE(read_server_top(db.url(), 1, error, unreachable)) << error;  // the tables
  // Five players' runs, one of them a flood.
  pg_test::sql(db.url(),
               "INSERT INTO korvan_score_submissions (leaderboard, player, score, replay, status)"
               " SELECT 'BEST', CASE WHEN n <= 20 THEN 'mallory' ELSE 'p' || n END, n,"
               " decode(md5(n::text), 'hex'), 'pending' FROM generate_series(1, 24) n");
  const auto program = dir / "korvan";
  std::ofstream(program) << "#!/bin/sh\necho 'verified: score'\n";
  chmod(program.c_str(), 0755);

  ScoreCheckOptions options;
  options.korvan = program;
  options.workers = 4;
  options.limit = 1000;
  std::ostringstream out, err;
  ASSERT_EQ(verify_pending_scores(db.url(), options, out, err), 0) << err.str();
  const std::string said = out.str();
  EXPECT_NE(said.find("24 checked: 24 verified, 0 rejected, 0 left pending, 0 failed"),
            std::string::npos)
      << said;
  for (int id = 1; id <= 24; ++id) {
    const std::string line = "#" + std::to_string(id) + " ";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)) << "checked once: " << line;
  }
  // Round robin: the four other players' runs come before most of the flood.
  const auto at = [&](const std::string& player) { return said.find(" " + player + " "); };
  EXPECT_LT(at("p24"), said.find("#12 "));
  EXPECT_EQ(pg_test::sql_value(db.url(), "SELECT count(*) FROM korvan_scores"), "5")
      << "each player's best";
}

}  // namespace
}  // namespace services::games
