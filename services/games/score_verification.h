#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace services::games {

// The operator's check of the submitted runs (korvan-cloud verify): each
// pending submission's replay is written to a private temporary folder and
// re-simulated by the game's own program, one process per replay:
//   korvan --verify-replay FILE --expect-score SCORE --expect-digest SHA256
// Its exit code decides: 0 verified (and the player's leaderboard best
// raised to it when it is higher), 1 rejected; anything else (4: recorded by
// another build; 2: a file it cannot read; a crash or the time limit) is an
// attempt that gave no verdict: the submission waits for its back-off and is
// tried again, and after the last attempt is set aside as failed. The
// verdict line (or the reason) is kept with the submission either way.
//
// The pending submissions are a queue that several verifiers share, in one
// process (workers) or on several machines: each claim takes one row with
// FOR UPDATE SKIP LOCKED and marks it claimed until a moment, so no two
// verifiers check the same run, and one that dies leaves its claim to lapse.
// Claims go to the player whose submission was claimed longest ago, so one
// player's flood of submissions never holds another player's run back.
struct ScoreCheckOptions {
  std::filesystem::path korvan;  // the game's program
  int limit = 100;               // checks this run, at most (every worker together)
  int workers = 1;               // verifiers at once in this process
  // A check's time limit is derived from the frames the replay claims:
  // start-up plus frames x per_frame, at most `most_per_replay`.
  std::chrono::milliseconds most_per_replay{60000};
  std::chrono::milliseconds start_up{5000};
  std::chrono::microseconds per_frame{200};
  // How long a claim holds; zero: the longest check and a minute more.
  std::chrono::milliseconds claim_timeout{0};
  int attempts = 3;                              // checks without a verdict before failed
  std::chrono::milliseconds retry_after{60000};  // the first back-off; doubles
  std::string verifier;                          // the claim's name; empty: host and pid
};

// Replays larger than this are refused by the server at submission (a
// CHECK on the table) and set aside by the verifier without being read.
inline constexpr std::size_t kMostReplayBytes = std::size_t{4} << 20;

// The frames a replay's ending claims, read from its last chunk without
// decoding the rest; nullopt without an ending.
std::optional<std::uint64_t> claimed_frames(const std::vector<std::uint8_t>& replay);

// The time limit of one check of a replay claiming `frames` (nullopt: the
// most).
std::chrono::milliseconds check_time_limit(const ScoreCheckOptions& options,
                                           std::optional<std::uint64_t> frames);

// Prints one line per submission and a summary. Returns 0 when it ran (even
// if nothing was pending), 2 when the server cannot be reached or the
// program cannot be run, 1 when the server refused a statement.
int verify_pending_scores(const std::string& url, const ScoreCheckOptions& options,
                          std::ostream& out, std::ostream& err);

// Returns the failed submissions (all, or the one numbered `id`) to pending
// with their attempts cleared; the count, or nullopt with `error`.
std::optional<int> retry_failed_scores(const std::string& url, std::optional<std::int64_t> id,
                                       std::string& error);

// How a program run by run_program ended.
struct ProgramRun {
  enum class End { Exited, Signalled, TimedOut, NotStarted };
  End end = End::NotStarted;
  int code = 0;        // the exit code, or the signal
  std::string output;  // standard output and error together (at most 64 KiB)
};

// What one check of one submission decided, from how the game's program
// ended and what it printed: the status the submission takes, its verdict
// line, the refusal's one word (empty when none) and the run's fingerprint
// (the verifier's "run <hex>" line; empty when it did not play the run).
struct Judgement {
  std::string status = "pending";  // verified, rejected or pending
  std::string verdict;
  std::string refusal;
  std::string fingerprint;
};
Judgement judge_check(const ProgramRun& run, std::chrono::milliseconds limit);

// Runs `argv` (argv[0] is the program's path; no shell), waiting at most
// `limit`; a program still running then is killed. The child's standard
// input is /dev/null.
ProgramRun run_program(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

}  // namespace services::games
