// The verified leaderboard against a real server (skipped without
// KORVAN_TEST_PG_URL): a recorded run reported with its replay waits
// pending, korvan-cloud verify re-simulates it with the built game, and only
// what replays to its score reaches the leaderboard.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/input/keys.h"
#include "engine/replay/replay_format.h"
#include "tests/app/run_tool.h"
#include "tests/services/pg_test_server.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
namespace rp = engine::replay;

std::vector<std::uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const auto b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

TEST(VerifiedLeaderboard, OnlyARunThatReplaysToItsScoreCounts) {
  REQUIRE_PG_SERVER();
  pg_test::OwnDatabase db;
  testing_support::TempFolder dir;
  const fs::path data = dir.path / "data";
  const std::string games = "--games-url '" + db.url() + "'";
  const std::string me = pg_test::sql_value(db.url(), "SELECT current_user");
  const std::string submissions =
      "SELECT string_agg(concat_ws(' ', score, status), ',' ORDER BY id)"
      " FROM korvan_score_submissions";

  // A whole run to a saved score: the game reports it once, with its replay.
  const auto run = app_test::korvan(
      "--headless --no-draw --scene 2 --seed 11 --data-dir '" + data.string() + "' " + games +
          " --script '" + app_test::script_file("whole_run_to_saved_score.txt").string() + "'",
      dir.path, "XDG_CONFIG_HOME='" + dir.path.string() + "' ");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string pending = pg_test::sql_value(db.url(), submissions);
  ASSERT_NE(pending.find(" pending"), std::string::npos) << pending;
  ASSERT_EQ(pending.find(','), std::string::npos) << "one report per run: " << pending;
  const std::string score = pending.substr(0, pending.find(' '));
  fs::path file;
  for (const auto& e : fs::directory_iterator(data / "replays"))
    if (e.path().extension() == ".krpl") file = e.path();
  const std::vector<std::uint8_t> bytes = read_bytes(file);
  EXPECT_EQ(pg_test::sql_value(db.url(), "SELECT replay_digest = '" + rp::sha256_hex(bytes) +
                                             "' AND replay = decode('" + hex(bytes) +
                                             "', 'hex') FROM korvan_score_submissions"),
            "t");
  const auto before = app_test::korvan_cloud(games + " top", dir.path);
  EXPECT_EQ(before.output, "(no scores)\n") << "not shown before its check";

  const auto first = app_test::korvan_cloud(games + " verify", dir.path);
  ASSERT_EQ(first.exit_code, 0) << first.output;
  EXPECT_NE(first.output.find(": verified\n1 checked: 1 verified, 0 rejected, 0 left pending"),
            std::string::npos)
      << first.output;
  const auto top = app_test::korvan_cloud(games + " top", dir.path);
  EXPECT_EQ(top.output, "1\t" + me + "\t" + score + "\n");

  // Later submissions of this player, as the game's report sends them.
  const auto submit = [&](const std::vector<std::uint8_t>& replay, const std::string& claimed) {
    pg_test::sql(db.url(),
                 "INSERT INTO korvan_score_submissions (leaderboard, score, build, replay_digest,"
                 " replay, status) SELECT leaderboard, " +
                     claimed + ", build, '" + rp::sha256_hex(replay) + "', decode('" + hex(replay) +
                     "', 'hex'), 'pending' FROM korvan_score_submissions WHERE id = 1");
  };
  const auto edited = [&](const std::function<void(rp::Replay&)>& edit) {
    rp::ReadResult read = rp::read_replay(bytes);
    EXPECT_TRUE(read.replay) << read.error;
    edit(*read.replay);
    return rp::write_replay(*read.replay);
  };
  const std::string higher = std::to_string(std::stoll(score) + 5000);
  // One input changed: the turret turns the other way.
  submit(edited([](rp::Replay& r) {
           for (auto& e : r.events)
             if (e.type == rp::Event::Type::Key) {
               e.a = static_cast<int>(engine::Key::Right);
               break;
             }
           r.frames[10].delta_ticks += 600;  // and one frame longer
         }),
         score);
  // The claimed score in the file, and the report, raised.
  submit(edited([&](rp::Replay& r) { r.ending->score = "99.99"; }), "9999");
  // The untouched replay with a higher score reported for it.
  submit(bytes, higher);
  // Another build's file: cannot be judged here, so it waits.
  submit(edited([](rp::Replay& r) { r.header.build = "korvan 0.0.1 elsewhere"; }), higher);

  const auto second = app_test::korvan_cloud(games + " verify --limit 10", dir.path);
  ASSERT_EQ(second.exit_code, 0) << second.output;
  EXPECT_NE(second.output.find("#5 " + me + " " + higher + ": stays pending: another build"),
            std::string::npos)
      << second.output;
  EXPECT_NE(second.output.find("4 checked: 0 verified, 3 rejected, 1 left pending"),
            std::string::npos)
      << second.output;
  EXPECT_EQ(pg_test::sql_value(db.url(), submissions), score + " verified," + score +
                                                           " rejected,9999 rejected," + higher +
                                                           " rejected," + higher + " pending");
  EXPECT_EQ(app_test::korvan_cloud(games + " top", dir.path).output,
            "1\t" + me + "\t" + score + "\n")
      << "the verified best stays";
  // The game shows the verified row too.
  const auto listed =
      app_test::korvan("--games-service --data-dir '" + data.string() + "' " + games, dir.path,
                       "XDG_CONFIG_HOME='" + dir.path.string() + "' ");
  EXPECT_NE(listed.output.find("1. " + me + "  "), std::string::npos) << listed.output;
  EXPECT_EQ(listed.output.find("(unverified)"), std::string::npos) << listed.output;

  // What a cheat sends: a development run, a stored count no store gives,
  // another player's replay as it is and with a header of his own.
  const auto with_setup = [&](const std::function<void(nlohmann::json&)>& edit) {
    return edited([&](rp::Replay& r) {
      auto j = nlohmann::json::parse(r.header.setup);
      edit(j);
      r.header.setup = j.dump();
    });
  };
  submit(with_setup([](nlohmann::json& j) { j["dev"] = j["invulnerable"] = true; }), score);
  submit(with_setup([](nlohmann::json& j) {
           auto prefs = nlohmann::json::parse(j["prefs"].get<std::string>());
           prefs["text"]["slomo"] = "2147483647";
           j["prefs"] = prefs.dump();
         }),
         score);
  const auto as_bob = [&](const std::vector<std::uint8_t>& replay) {
    pg_test::sql(db.url(),
                 "INSERT INTO korvan_score_submissions (leaderboard, player, score, build, replay,"
                 " status) SELECT leaderboard, 'bob', score, build, decode('" +
                     hex(replay) +
                     "', 'hex'), 'pending' FROM korvan_score_submissions WHERE id = 1");
  };
  as_bob(bytes);
  as_bob(edited([](rp::Replay& r) { r.ending->name = "Bob"; }));
  const auto third = app_test::korvan_cloud(games + " verify --limit 10", dir.path);
  ASSERT_EQ(third.exit_code, 0) << third.output;
  EXPECT_EQ(pg_test::sql_value(db.url(),
                               "SELECT string_agg(concat_ws(' ', id, status, refusal),"
                               " ',' ORDER BY id) FROM korvan_score_submissions"
                               " WHERE id > 5"),
            "6 rejected development-mode,7 rejected stored-value,8 rejected copied,"
            "9 rejected copied")
      << third.output;
  EXPECT_NE(third.output.find("#6 " + me + " " + score +
                              ": rejected: refused: the run was played "
                              "in development mode"),
            std::string::npos)
      << third.output;
  EXPECT_EQ(app_test::korvan_cloud(games + " top", dir.path).output,
            "1\t" + me + "\t" + score + "\n")
      << "nothing of Bob's counts";

  // Nothing left to check is a run too; a program that is not there is not.
  const auto again = app_test::korvan_cloud(games + " verify", dir.path);
  EXPECT_EQ(again.exit_code, 0) << again.output;
  EXPECT_NE(again.output.find("stays pending: another build"), std::string::npos);
  const auto missing = app_test::korvan_cloud(
      games + " verify --korvan '" + (dir.path / "none").string() + "'", dir.path);
  EXPECT_EQ(missing.exit_code, 2) << missing.output;
}

}  // namespace
