// The verifier's queue against a real server (skipped without
// KORVAN_TEST_PG_URL): a flood of one player's runs never holds another's
// back, verifiers in several processes check each run once, a verifier that
// dies leaves its claim to lapse, a check without a verdict is retried and
// then set aside, and a replay too large never lands.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/replay/replay_format.h"
#include "tests/app/run_tool.h"
#include "tests/services/pg_test_server.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
namespace rp = engine::replay;
using namespace std::chrono_literals;

std::string hex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const auto b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// One honest run, recorded once for the whole suite: its replay and what
// the game reported for it.
struct HonestRun {
  std::vector<std::uint8_t> replay;
  std::string leaderboard, score, build;
};

const HonestRun& honest_run() {
  static const HonestRun run = [] {
    HonestRun r;
    pg_test::OwnDatabase db;
    testing_support::TempFolder dir;
    const auto played = app_test::korvan(
        "--headless --no-draw --scene 2 --seed 11 --data-dir '" + (dir.path / "data").string() +
            "' --games-url '" + db.url() + "' --script '" +
            app_test::script_file("whole_run_to_saved_score.txt").string() + "'",
        dir.path, "XDG_CONFIG_HOME='" + dir.path.string() + "' ");
    EXPECT_EQ(played.exit_code, 0) << played.output;
    for (const auto& e : fs::directory_iterator(dir.path / "data" / "replays"))
      if (e.path().extension() == ".krpl") {
        std::ifstream in(e.path(), std::ios::binary);
        r.replay.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
    r.leaderboard =
        pg_test::sql_value(db.url(), "SELECT leaderboard FROM korvan_score_submissions");
    r.score = pg_test::sql_value(db.url(), "SELECT score FROM korvan_score_submissions");
    r.build = pg_test::sql_value(db.url(), "SELECT build FROM korvan_score_submissions");
    return r;
  }();
  return run;
}

class VerifyQueue : public testing::Test {
 protected:
  void SetUp() override {
    if (pg_test::server_url().empty())
      GTEST_SKIP() << "no PostgreSQL server (scripts/pg-server.sh run ...)";
    ASSERT_FALSE(honest_run().replay.empty());
    games_ = "--games-url '" + db_.url() + "'";
    // The first use makes the tables.
    ASSERT_EQ(cloud("top").exit_code, 0);
    me_ = pg_test::sql_value(db_.url(), "SELECT current_user");
  }

  app_test::RunResult cloud(const std::string& args) {
    return app_test::korvan_cloud(games_ + " " + args, dir_.path);
  }

  // A submission as the game's report makes it, under `player`; its id.
  std::string submit(const std::string& player, const std::vector<std::uint8_t>& replay,
                     const std::string& build) {
    return pg_test::sql_value(
        db_.url(),
        "INSERT INTO korvan_score_submissions (leaderboard, player, score, build,"
        " replay_digest, replay, status) VALUES ('" +
            honest_run().leaderboard + "', '" + player + "', " + honest_run().score + ", '" +
            build + "', '" + rp::sha256_hex(replay) + "', decode('" + hex(replay) +
            "', 'hex'), 'pending') RETURNING id");
  }
  std::string honest() { return submit(me_, honest_run().replay, honest_run().build); }

  std::string status(const std::string& id) {
    return pg_test::sql_value(db_.url(),
                              "SELECT status FROM korvan_score_submissions WHERE id = " + id);
  }

  // A program that stands for the game: `body` is its shell script.
  fs::path fake_korvan(const std::string& body) {
    fs::path file = dir_ / "fake-korvan";
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    chmod(file.c_str(), 0755);
    return file;
  }

  pg_test::OwnDatabase db_;
  testing_support::TempFolder dir_;
  std::string games_, me_;
};

TEST_F(VerifyQueue, AFloodOfOnePlayersRunsNeverHoldsAnotherPlayersRunBack) {
  // Mallory's flood first: runs of another build, and runs that would keep
  // the simulation busy for ever, some claiming their length and one
  // claiming a few frames it does not stop at.
  rp::ReadResult read = rp::read_replay(honest_run().replay);
  ASSERT_TRUE(read.replay) << read.error;
  std::vector<std::string> flood;
  for (int i = 0; i < 3; ++i) {
    rp::Replay other = *read.replay;
    other.header.build = "korvan 0.0.1 elsewhere";
    flood.push_back(submit("mallory", rp::write_replay(other), "korvan 0.0.1 elsewhere"));
  }
  for (const std::uint32_t claimed : {3000000u, 3000000u, 1207u}) {
    // No input at all: the turret is shot down and the revive menu waits.
    rp::Replay endless = *read.replay;
    endless.events.clear();
    endless.frames.assign(3000000, rp::Frame{1000, 0, 0, std::nullopt});
    endless.ending->frames = claimed;
    flood.push_back(submit("mallory", rp::write_replay(endless), honest_run().build));
  }
  const std::string mine = honest();

  // Two checks are enough: the flood's first run, and the other player's.
  // Time limits to spare for a loaded machine here; tight ones below.
  const auto run = cloud("verify --workers 2 --limit 2 --time-limit 30 --frame-cost-us 5000");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(status(mine), "verified") << run.output;
  EXPECT_NE(run.output.find("#" + mine + " " + me_ + " " + honest_run().score + ": verified"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("2 checked: 1 verified"), std::string::npos) << run.output;
  EXPECT_EQ(cloud("top").output.substr(0, 2 + me_.size()), "1\t" + me_) << run.output;

  // The rest of the flood: the endless runs refused unplayed (more frames
  // than their score, or than they claim), none verified.
  const auto rest = cloud("verify --workers 2 --time-limit 6 --frame-cost-us 500");
  ASSERT_EQ(rest.exit_code, 0) << rest.output;
  for (const std::string& id : flood) EXPECT_NE(status(id), "verified") << id;
  EXPECT_NE(rest.output.find("5 checked: 0 verified"), std::string::npos) << rest.output;
  EXPECT_NE(rest.output.find("rejected: refused: the run's"), std::string::npos) << rest.output;
  EXPECT_NE(rest.output.find("rejected: refused: the run claims 1207 frames"), std::string::npos)
      << rest.output;
}

TEST_F(VerifyQueue, TwoVerifyProcessesCheckEachRunOnce) {
  std::vector<std::string> ids(8);
  for (auto& id : ids) id = honest();
  // Both at once, on the same queue, each with workers of its own.
  const std::string command = "'" + std::string(KORVAN_CLOUD_BINARY) + "' " + games_ +
                              " verify --workers 2 --frame-cost-us 5000";
  std::thread other([&] {
    std::system(
        (command + " --verifier second > '" + (dir_ / "second.log").string() + "' 2>&1").c_str());
  });
  const auto first = cloud("verify --workers 2 --frame-cost-us 5000 --verifier first");
  other.join();
  std::ifstream in(dir_ / "second.log");
  const std::string both = first.output + std::string(std::istreambuf_iterator<char>(in),
                                                      std::istreambuf_iterator<char>());
  for (const std::string& id : ids) {
    EXPECT_EQ(status(id), "verified") << id << "\n" << both;
    const std::string line = "#" + id + " " + me_ + " ";
    std::size_t count = 0;
    for (auto at = both.find(line); at != std::string::npos; at = both.find(line, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << "checked once: #" << id << "\n" << both;
  }
  EXPECT_EQ(both.find("not recorded"), std::string::npos) << both;
}

TEST_F(VerifyQueue, AVerifierKilledMidClaimLeavesTheRunToLapseBackToPending) {
  const std::string mine = honest();
  // A stand-in for the game that hangs, noting its pid so the test can end it.
  const fs::path pid_file = dir_ / "check.pid";
  const fs::path hang = fake_korvan("echo $$ > '" + pid_file.string() + "'; exec sleep 60");
  const fs::path tool_pid = dir_ / "tool.pid";
  std::system(("sh -c 'echo $$ > \"" + tool_pid.string() + "\"; exec \"" + KORVAN_CLOUD_BINARY +
               "\" " + games_ + " verify --korvan \"" + hang.string() +
               "\" --claim-timeout 6 --time-limit 50' > /dev/null 2>&1 &")
                  .c_str());
  const auto claimed = [&] {
    return pg_test::sql_value(db_.url(),
                              "SELECT claimed_by IS NOT NULL FROM korvan_score_submissions"
                              " WHERE id = " +
                                  mine);
  };
  for (int i = 0; i < 200 && (claimed() != "t" || !fs::exists(pid_file)); ++i)
    std::this_thread::sleep_for(50ms);
  ASSERT_EQ(claimed(), "t");
  const auto pid_in = [](const fs::path& file) {
    int pid = 0;
    std::ifstream(file) >> pid;
    return pid;
  };
  ASSERT_GT(pid_in(tool_pid), 0);
  kill(pid_in(tool_pid), SIGKILL);
  kill(pid_in(pid_file), SIGKILL);

  // Still pending, held by a claim no one will finish, until it lapses.
  EXPECT_EQ(status(mine), "pending");
  const auto soon = cloud("verify --frame-cost-us 5000");
  EXPECT_NE(soon.output.find("0 checked"), std::string::npos) << soon.output;
  const auto lapsed = [&] {
    return pg_test::sql_value(db_.url(),
                              "SELECT claimed_until < now() FROM"
                              " korvan_score_submissions WHERE id = " +
                                  mine);
  };
  for (int i = 0; i < 200 && lapsed() != "t"; ++i) std::this_thread::sleep_for(50ms);
  const auto later = cloud("verify --frame-cost-us 5000");
  EXPECT_NE(later.output.find("1 checked: 1 verified"), std::string::npos) << later.output;
  EXPECT_EQ(status(mine), "verified");
}

TEST_F(VerifyQueue, ChecksWithoutAVerdictAreRetriedAfterTheirBackOffThenSetAside) {
  const std::string mine = honest();
  // A check that hangs is stopped at its time limit, and is an attempt.
  const fs::path hang = fake_korvan("exec sleep 30");
  const auto stopped = cloud("verify --korvan '" + hang.string() + "' --time-limit 1");
  EXPECT_NE(stopped.output.find("stays pending: the check took longer than 1000 ms and was "
                                "stopped (attempt 1 of 3"),
            std::string::npos)
      << stopped.output;
  pg_test::sql(db_.url(), "UPDATE korvan_score_submissions SET attempts = 0, retry_at = NULL");
  const fs::path broken = fake_korvan("echo 'cannot open the replay' ; exit 3");
  const std::string with = "verify --korvan '" + broken.string() + "' --attempts 2 ";
  const auto first = cloud(with + "--retry-after 30");
  EXPECT_NE(first.output.find("stays pending: the check failed (exit code 3: cannot open the "
                              "replay) (attempt 1 of 2; again after 30 s)"),
            std::string::npos)
      << first.output;
  EXPECT_NE(cloud(with).output.find("0 checked"), std::string::npos) << "not before its back-off";
  pg_test::sql(db_.url(), "UPDATE korvan_score_submissions SET retry_at = now()");
  const auto last = cloud(with);
  EXPECT_NE(last.output.find("failed after 2 attempts: the check failed (exit code 3"),
            std::string::npos)
      << last.output;
  EXPECT_EQ(status(mine), "failed");
  EXPECT_NE(pg_test::sql_value(db_.url(), "SELECT verdict FROM korvan_score_submissions"), "")
      << "the reason is kept";
  // Set aside for good, until the operator returns it.
  EXPECT_NE(cloud(with).output.find("0 checked"), std::string::npos);
  EXPECT_EQ(cloud("retry-failed").output, "1 failed submission pending again\n");
  EXPECT_NE(cloud("verify --frame-cost-us 5000").output.find("1 checked: 1 verified"),
            std::string::npos);
}

TEST_F(VerifyQueue, AReplayLargerThanARunCanBeNeverLands) {
  const std::string huge =
      "INSERT INTO korvan_score_submissions (leaderboard, score, replay,"
      " status) VALUES ('BEST', 1, decode(repeat('00', 5 * 1024 * 1024),"
      " 'hex'), 'pending')";
  EXPECT_NE(pg_test::try_sql(db_.url(), huge).find("korvan_score_submissions_replay_size"),
            std::string::npos);
  EXPECT_EQ(pg_test::sql_value(db_.url(), "SELECT count(*) FROM korvan_score_submissions"), "0");
}

}  // namespace
