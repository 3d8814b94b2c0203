// The operator's verifier end to end, on a real server (KORVAN_TEST_PG_URL;
// scripts/bench.sh runs it under scripts/pg-server.sh run): the game plays
// and submits real runs (headless, by the keyboard, to a saved score), the
// queue is filled with copies of them, and `korvan-cloud verify --workers
// W` checks them all (claims, the game's program per replay, verdicts and
// the leaderboard), timed from the outside.
//   bench_verify [--korvan PATH] [--korvan-cloud PATH] [--runs N] [--per-worker N]
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each call opens its own connection and closes it on every path, so statements commit one by one
// and no session lingers between them. The result is the first column of the first row as text; a
// statement that returns no rows, or a null there, gives an empty string. A failed connection or
// statement throws.
std::string query(const std::string& url, const std::string& statement) {
  PGconn* conn = PQconnectdb(url.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    // Copied before PQfinish, which frees the buffer PQerrorMessage points into; the result's
    // message and value below are copied before PQclear for the same reason.
    const std::string why = PQerrorMessage(conn);
    PQfinish(conn);
    throw std::runtime_error(why);
  }
  PGresult* result = PQexec(conn, statement.c_str());
  const auto status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    const std::string why = statement + ": " + PQresultErrorMessage(result);
    PQclear(result);
    PQfinish(conn);
    throw std::runtime_error(why);
  }
  std::string value =
      status == PGRES_TUPLES_OK && PQntuples(result) > 0 ? PQgetvalue(result, 0, 0) : "";
  PQclear(result);
  PQfinish(conn);
  return value;
}

// Runs a shell command line; its exit code.
int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  // A shell ended by a signal, or one that could not be started, has no exit code and gives -1,
  // which callers treat as any other failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so each
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A whole run by the keyboard: shot down twice, revived by Enter, shot
// down again, skipped and saved under a name (about fifty seconds).
constexpr const char* kRunScript =
    "advance 20\nkey Return\nadvance 30\nkey S\ntype Bench\nkey Return\nadvance 0.5\n";

}  // namespace

// Exit codes: 0 when every round verified its whole queue, 1 when a round fell short or something
// threw, 2 for bad arguments or a missing server or program.
int main(int argc, char** argv) try {
  std::error_code ec;
  // Two levels up from this executable: run as X/bench/bench_verify, it looks for X/korvan and
  // X/korvan-cloud unless the flags name others.
  const fs::path bin = fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
  fs::path korvan = bin / "korvan", cloud = bin / "korvan-cloud";
  int runs = 4, per_worker = 24;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--korvan" && i + 1 < argc)
      korvan = argv[++i];
    else if (a == "--korvan-cloud" && i + 1 < argc)
      cloud = argv[++i];
    else if (a == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--per-worker" && i + 1 < argc)
      per_worker = std::max(1, std::atoi(argv[++i]));
    else {
      // A known flag given last, without its value, ends here too, since each branch above needs a
      // following argument.
      std::fprintf(stderr,
                   "usage: bench_verify [--korvan PATH] [--korvan-cloud PATH] [--runs N] "
                   "[--per-worker N]\n");
      return 2;
    }
  }
  const char* server = std::getenv("KORVAN_TEST_PG_URL");
  if (!server || access(korvan.c_str(), X_OK) != 0 || access(cloud.c_str(), X_OK) != 0) {
    std::fprintf(stderr,
                 "bench_verify: needs KORVAN_TEST_PG_URL (scripts/pg-server.sh run ...) and the "
                 "built korvan and korvan-cloud\n");
    return 2;
  }
  const std::string base = server;
  // The process id keeps benchmarks running at the same time in separate databases. The name has
  // only lower-case letters, digits and underscores, so it can go into SQL unquoted.
  const std::string name = "korvan_bench_verify_" + std::to_string(getpid());
  query(base, "CREATE DATABASE " + name);
  const std::string url = base.substr(0, base.rfind('/') + 1) + name;
  testing_support::TempFolder dir("korvan-bench-verify");
  // The temporary stream closes at the end of this statement, so the script is on disk before the
  // game reads it.
  std::ofstream(dir / "run.txt") << kRunScript;

  // The game plays and submits each run itself.
  for (int r = 0; r < runs; ++r) {
    const fs::path data = dir / ("data" + std::to_string(r));
    // The cd lets the script be named by its bare file name. Each run gets its own seed (100, 101,
    // ...) and data folder, so the recordings share no saved state.
    const int code = shell("cd " + quoted(dir.path.string()) +
                           " && XDG_CONFIG_HOME=" + quoted(dir.path.string()) +
                           " SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " +
                           quoted(korvan.string()) + " --headless --no-draw --scene 2 --seed " +
                           std::to_string(100 + r) + " --data-dir " + quoted(data.string()) +
                           " --games-url " + quoted(url) + " --script run.txt > /dev/null 2>&1");
    if (code != 0)
      throw std::runtime_error("the recording run failed (exit " + std::to_string(code) + ")");
  }
  const std::string recorded = query(url,
                                     "SELECT count(*) FROM korvan_score_submissions WHERE status ="
                                     " 'pending'");
  if (std::stoi(recorded) != runs)
    throw std::runtime_error("expected " + std::to_string(runs) + " pending runs, found " +
                             recorded);
  const std::string bytes =
      query(url, "SELECT round(avg(octet_length(replay))) FROM korvan_score_submissions");
  // Scores count hundredths of a second here: 5000 prints as 50.0.
  const std::string seconds =
      query(url, "SELECT round(avg(score) / 100.0, 1) FROM korvan_score_submissions");

  // hardware_concurrency may return 0 when the count is unknown.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<int> counts = {1, 4, static_cast<int>(cores)};
  // With four cores the list 1, 4, 4 shrinks to 1, 4; with eight it stays 1, 4, 8.
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
  std::printf(
      "%d recorded runs of %s s on average (%s bytes of replay each), submitted by the "
      "game; each round checks copies of them.\n\n",
      runs, seconds.c_str(), bytes.c_str());
  std::printf(
      "| workers | submissions | wall s | verified per minute | per minute per core |\n"
      "|---:|---:|---:|---:|---:|\n");
  double best_per_minute = 0, one_core = 0;
  bool ok = true;
  for (const int workers : counts) {
    // The queue grows with the workers, so each has the same share in every round: 24 each makes
    // 96 for four.
    const int total = per_worker * workers;
    // The queue: `total` copies of the recorded runs, all pending.
    query(url, "DELETE FROM korvan_scores");
    // Keeps only the game's own submissions, relying on a new database having numbered them from 1
    // to runs.
    query(url, "DELETE FROM korvan_score_submissions WHERE id > " + std::to_string(runs));
    // The previous round left the recorded runs checked, so they go back to unclaimed and pending.
    query(url,
          "UPDATE korvan_score_submissions SET status = 'pending', verdict = NULL,"
          " checked_at = NULL, attempts = 0, retry_at = NULL, claimed_by = NULL,"
          " claimed_until = NULL");
    // Each recorded run is copied total / runs, rounded up, minus one times, as the original
    // counts too. For a total of 24 and 4 runs that is 5 copies each, 20 new rows and 24 in all. A
    // total no larger than runs gives an empty series and adds none.
    query(url,
          "INSERT INTO korvan_score_submissions (leaderboard, player, score, reported_at,"
          " build, replay_digest, replay, status) SELECT leaderboard, player, score,"
          " reported_at, build, replay_digest, replay, 'pending' FROM"
          " korvan_score_submissions, generate_series(1, " +
              std::to_string((total + runs - 1) / runs - 1) + ")");
    // Rounding up can queue more than total (24 with 5 runs gives 25), so the limit and the check
    // below use the real count.
    const int queued = std::stoi(query(url, "SELECT count(*) FROM korvan_score_submissions"));
    const auto t0 = Clock::now();
    const int code =
        shell(quoted(cloud.string()) + " --games-url " + quoted(url) + " verify --korvan " +
              quoted(korvan.string()) + " --workers " + std::to_string(workers) + " --limit " +
              std::to_string(queued) + " > " + quoted((dir / "verify.log").string()) + " 2>&1");
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const int verified = std::stoi(
        query(url, "SELECT count(*) FROM korvan_score_submissions WHERE status = 'verified'"));
    if (code != 0 || verified != queued) {
      // A failed round prints the last line of the verifier's log in its row and stays out of the
      // rates; the later rounds still run.
      ok = false;
      std::ifstream log(dir / "verify.log");
      std::string line, last;
      while (std::getline(log, line)) last = line;
      std::printf("| %d | %d | %.1f | (%d verified, exit %d: %s) | |\n", workers, queued, wall,
                  verified, code, last.c_str());
      continue;
    }
    // For example, 96 verified in 48 s is 120 a minute, or 30 for each of four workers.
    const double per_minute = verified * 60.0 / wall;
    best_per_minute = std::max(best_per_minute, per_minute);
    if (workers == 1) one_core = per_minute;
    std::printf("| %d | %d | %.1f | %.0f | %.0f |\n", workers, queued, wall, per_minute,
                per_minute / workers);
  }
  std::printf(
      "\nOne machine (%u cores), all of them verifying: about %.0f submissions a day "
      "(%.0f a minute x 1440).\n",
      cores, best_per_minute * 1440, best_per_minute);
  // A busy leaderboard: a submission a second, checked by one core.
  std::printf(
      "aim: submissions verified a minute by one verifier (one core), end to end | >= 60 | "
      "%.0f | %s\n",
      one_core, one_core >= 60 ? "met" : "missed");
  // Sent through the base URL because a database cannot be dropped from a connection to itself;
  // FORCE ends any session still open on it.
  query(base, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  // Missing the aim is only reported; it does not change the exit code.
  return ok ? 0 : 1;
} catch (const std::exception& e) {
  std::fprintf(stderr, "bench_verify: %s\n", e.what());
  return 1;
}
