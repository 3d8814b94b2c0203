// The operator's check runs the game's program as a child: its exit code,
// its output, a crash and the time limit are told apart, and the child is
// always reaped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/games/score_verification.h"

namespace services::games {
namespace {

using namespace std::chrono_literals;
using End = ProgramRun::End;

TEST(RunProgram, TellsAnExitACrashAndTheTimeLimitApart) {
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    End end;
    int code;
    const char* output;
  };
  const std::vector<Case> cases = {
      {"an exit code and both streams",
       {"/bin/sh", "-c", "echo out; echo err >&2; exit 4"},
       End::Exited,
       4,
       "out\nerr\n"},
      {"no shell reads the arguments",
       {"/bin/echo", "$HOME; exit 3"},
       End::Exited,
       0,
       "$HOME; exit 3\n"},
      {"a crash", {"/bin/sh", "-c", "kill -SEGV $$"}, End::Signalled, 11, ""},
      {"still running at the limit",
       {"/bin/sh", "-c", "echo started; exec sleep 30"},
       End::TimedOut,
       0,
       "started\n"},
      {"a program that is not there", {"/nonexistent/korvan"}, End::NotStarted, 0, nullptr},
  };
  for (const Case& c : cases) {
    const ProgramRun run = run_program(c.argv, 1500ms);
    EXPECT_EQ(run.end, c.end) << c.what;
    EXPECT_EQ(run.code, c.code) << c.what;
    if (c.output) {
      EXPECT_EQ(run.output, c.output) << c.what;
    }
  }
}

}  // namespace
}  // namespace services::games
