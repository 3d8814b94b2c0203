#pragma once

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace services::games {

// The operator's check of the submitted runs (korvan-cloud verify): each
// pending submission's replay is written to a private temporary folder and
// re-simulated by the game's own program, one process per replay:
//   korvan --verify-replay FILE --expect-score SCORE --expect-digest SHA256
// Its exit code decides: 0 verified (and the player's leaderboard best
// raised to it when it is higher), 1 rejected, anything else (4: recorded by
// another build; 2: a file it cannot read; a crash or the time limit) keeps
// the submission pending with the reason. The verdict line is kept with the
// submission either way.
struct ScoreCheckOptions {
  std::filesystem::path korvan;  // the game's program
  int limit = 100;               // submissions taken, oldest first
  std::chrono::milliseconds per_replay{60000};
};

// Prints one line per submission and a summary. Returns 0 when it ran (even
// if nothing was pending), 2 when the server cannot be reached or the
// program cannot be run, 1 when the server refused a statement.
int verify_pending_scores(const std::string& url, const ScoreCheckOptions& options,
                          std::ostream& out, std::ostream& err);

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
