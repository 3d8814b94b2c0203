/*
 * Works through pending score submissions in a PostgreSQL database, settling each by having the
 * game's program replay it in a child process. verify_pending_scores reads a batch, writes one
 * replay at a time into a private folder and starts the program through run_program; judge_check
 * then turns the way it ended and its output into a Judgement without touching the database. Each
 * submission is recorded in its own transaction, so a failure on one leaves the earlier ones
 * recorded. Rows are taken in id order, and the check for copied runs relies on it: it finds only
 * runs already verified.
 */
#include "services/games/score_verification.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

#include "services/cloud/database_url.h"
#include "services/cloud/operator_tool.h"
#include "services/cloud/pg_session.h"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace services::games {

namespace pg = cloud::pg;
using Clock = std::chrono::steady_clock;

namespace {

// Caps only what is kept. The main read loop goes on reading and discarding beyond it, because a
// child facing a full pipe would block until the time limit.
constexpr std::size_t kMostOutput = std::size_t{64} * 1024;

// A folder only this user can enter, removed with everything in it.
class PrivateFolder {
 public:
  PrivateFolder() {
    std::error_code ec;
    // mkdtemp overwrites the X's in place, so it needs a writable string. If it fails, path_ stays
    // empty, which is how the caller learns there is no folder.
    std::string pattern =
        (std::filesystem::temp_directory_path(ec) / "korvan-verify-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;  // mkdtemp makes it 0700
  }
  ~PrivateFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the process.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  // A copy would remove the folder while the other object still used it.
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

bool write_private_file(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  // O_EXCL makes an existing name an error instead of overwriting it, and O_CLOEXEC keeps the
  // descriptor out of the programs started later.
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop resumes at `done`; an interrupted call is
    // simply repeated.
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // close can still report a failed write, so its result decides too.
  return close(fd) == 0;
}

// Expects hex digits only, as the query's encode(..., 'hex') yields; an odd last character would
// be dropped. For "4b", digit gives 4 and 11, so the byte is 4 * 16 + 11 = 75. The | 0x20 folds
// upper case into lower.
std::vector<std::uint8_t> from_hex(const std::string& hex) {
  const auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::vector<std::uint8_t> bytes(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]));
  return bytes;
}

// The last line the program printed, as a terminal may show it.
std::string last_line(const std::string& output) {
  // Trailing line ends and spaces are skipped first, so a final newline does not give an empty
  // line. In "run 1f\nok\n" end is 8 and the newline before it is at 6, so two characters from 7
  // are taken: "ok".
  std::size_t end = output.find_last_not_of("\n\r ");
  if (end == std::string::npos) return {};
  const std::size_t begin = output.rfind('\n', end);
  std::string line = output.substr(begin == std::string::npos ? 0 : begin + 1,
                                   end + 1 - (begin == std::string::npos ? 0 : begin + 1));
  if (line.size() > 300) line = line.substr(0, 300) + "...";
  return cloud::print_safely(line);
}

}  // namespace

// Starts the child with both outputs on one pipe, then alternates between reading the pipe and
// asking whether the child has ended. When nothing could be started, `end` keeps its default
// NotStarted and `output` holds the reason, except for an empty argv, which gives no text.
ProgramRun run_program(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  ProgramRun run;
  if (argv.empty()) return run;
  int pipe_fds[2];
  // Close-on-exec drops both original pipe ends in the child; the dup2 copies made below lack that
  // flag and so survive as its outputs.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    run.output = std::string("cannot make a pipe: ") + std::strerror(errno);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so args[0] must be a path. It returns the error number
  // itself, which is why strerror gets `spawned` and not errno.
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent kept its own write end open, read could never report the end of the output.
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    run.output = "cannot run " + argv[0] + ": " + std::strerror(spawned);
    return run;
  }

  const auto deadline = Clock::now() + limit;
  bool open_pipe = true;
  int status = 0;
  bool reaped = false;
  while (!reaped) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      // SIGKILL cannot be caught, so the blocking wait that follows is for a dying process; it
      // also reaps the child, which would otherwise stay a zombie.
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      close(pipe_fds[0]);
      run.end = ProgramRun::End::TimedOut;
      return run;
    }
    if (open_pipe) {
      pollfd ready{pipe_fds[0], POLLIN, 0};
      // Waits at most 100 ms at a time, or less when the deadline is nearer, so a silent child's
      // exit and the time limit are still noticed.
      if (poll(&ready, 1, static_cast<int>(std::min<long long>(left, 100))) > 0) {
        char buffer[4096];
        const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n > 0) {
          if (run.output.size() < kMostOutput)
            run.output.append(
                buffer, std::min(static_cast<std::size_t>(n), kMostOutput - run.output.size()));
        } else if (n == 0 || errno != EINTR) {
          // The end of the output is not the end of the child: it may close its outputs and run
          // on. From here the loop sleeps briefly between checks.
          open_pipe = false;
        }
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid && !open_pipe) reaped = true;
    if (done == pid && open_pipe) {
      // Gone: what is left in the pipe is read without waiting.
      char buffer[4096];
      ssize_t n = 0;
      // A process the child started may still hold the write end open, and a blocking read would
      // then wait for it past the deadline.
      fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
      while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0 && run.output.size() < kMostOutput)
        run.output.append(buffer,
                          std::min(static_cast<std::size_t>(n), kMostOutput - run.output.size()));
      reaped = true;
    }
  }
  close(pipe_fds[0]);
  if (WIFEXITED(status)) {
    run.end = ProgramRun::End::Exited;
    run.code = WEXITSTATUS(status);
  } else {
    run.end = ProgramRun::End::Signalled;
    run.code = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return run;
}

// Maps the end of a run to a status. Only exit codes 0 and 1 replace the default "pending"; the
// other outcomes set just the verdict, so the submission is taken up again by a later check.
Judgement judge_check(const ProgramRun& run, std::chrono::milliseconds limit) {
  Judgement j;
  const std::string line = last_line(run.output);
  // The lines the program prints before its verdict: "run <hex>" once it
  // played the run, "refusal <word>" when it refused it unplayed.
  const auto tagged = [&run](const std::string& tag) {
    // Finds the last line that starts with the tag; the second test covers the very first line,
    // which has no newline before it. For "run ab12\nok\n" and "run ", at is 0, from is 4 and the
    // newline is at 8, giving "ab12".
    std::size_t at = run.output.rfind("\n" + tag);
    at = at == std::string::npos ? (run.output.rfind(tag, 0) == 0 ? 0 : at) : at + 1;
    if (at == std::string::npos) return std::string();
    const std::size_t from = at + tag.size();
    std::string word = run.output.substr(from, run.output.find('\n', from) - from);
    word.resize(std::min<std::size_t>(word.size(), 64));
    for (char c : word)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return std::string();
    return word;
  };
  switch (run.end) {
    case ProgramRun::End::Exited:
      if (run.code == 0) {
        j.status = "verified";
        j.verdict = line;
        j.fingerprint = tagged("run ");
      } else if (run.code == 1) {
        j.status = "rejected";
        j.verdict = line;
        j.refusal = tagged("refusal ");
        // A rejection always carries a word, even when the program printed none.
        if (j.refusal.empty()) j.refusal = "mismatch";
        j.fingerprint = tagged("run ");
      } else if (run.code == 4) {
        j.verdict = "another build: " + line;
      } else {
        j.verdict = "the check failed (exit code " + std::to_string(run.code) +
                    (line.empty() ? "" : ": " + line) + ")";
      }
      break;
    case ProgramRun::End::Signalled:
      j.verdict = "the check crashed (signal " + std::to_string(run.code) + ")";
      break;
    case ProgramRun::End::TimedOut:
      j.verdict =
          "the check took longer than " + std::to_string(limit.count()) + " ms and was stopped";
      break;
    case ProgramRun::End::NotStarted:
      j.verdict = run.output;
      break;
  }
  return j;
}

int verify_pending_scores(const std::string& url, const ScoreCheckOptions& options,
                          std::ostream& out, std::ostream& err) {
  if (access(options.korvan.c_str(), X_OK) != 0) {
    err << "korvan-cloud: cannot run the game's program " << options.korvan.string()
        << " (give it with --korvan)\n";
    return 2;
  }
  std::string error;
  auto session = pg::Session::open(url, error);
  if (!session) {
    err << "korvan-cloud: cannot reach the database server " << cloud::redact_database_url(url)
        << ": " << error << '\n';
    return 2;
  }
  bool lost = false;
  // `lost` separates a broken connection, exit code 2, from a statement the server refused, exit
  // code 1.
  if (!pg::migrate_games_schema(*session, error, lost)) {
    err << "korvan-cloud: " << error << '\n';
    return lost ? 2 : 1;
  }
  // A missing digest becomes an empty string and later leaves out its argument, while a missing
  // replay stays NULL so that the loop can report it.
  auto pending = session->exec(
      "SELECT id, player, score, coalesce(replay_digest, ''), encode(replay, 'hex')"
      " FROM korvan_score_submissions WHERE status = 'pending' ORDER BY id LIMIT $1::int",
      {std::to_string(options.limit)});
  if (!pending.ok()) {
    err << "korvan-cloud: " << pending.error << '\n';
    return pending.lost ? 2 : 1;
  }
  PrivateFolder folder;
  if (pending.rows() > 0 && folder.path().empty()) {
    err << "korvan-cloud: cannot make a private temporary folder for the replays\n";
    return 1;
  }

  int verified = 0, rejected = 0, kept = 0;
  for (int r = 0; r < pending.rows(); ++r) {
    const std::string id = pending.text(r, 0);
    const std::string score = pending.text(r, 2);
    const std::string digest = pending.text(r, 3);
    out << '#' << id << ' ' << cloud::print_safely(pending.text(r, 1)) << ' ' << score << ": ";
    const std::filesystem::path file = folder.path() / ("submission-" + id + ".krpl");
    Judgement judged;
    if (pending.is_null(r, 4) || !write_private_file(file, from_hex(pending.text(r, 4)))) {
      judged.verdict = pending.is_null(r, 4) ? "no replay" : "cannot write the replay to a file";
    } else {
      std::vector<std::string> argv = {options.korvan.string(), "--verify-replay", file.string(),
                                       "--expect-score", score};
      if (!digest.empty()) {
        argv.emplace_back("--expect-digest");
        argv.push_back(digest);
      }
      const ProgramRun run = run_program(argv, options.per_replay);
      std::error_code ec;
      // Removed right after its run, so replays do not pile up in the folder over a long batch.
      std::filesystem::remove(file, ec);
      judged = judge_check(run, options.per_replay);
    }
    // A run another player's submission verified first is a copy of it,
    // whatever file it came in.
    if (judged.status == "verified" && !judged.fingerprint.empty()) {
      // Compares players as well as fingerprints: someone sending the same run twice is not
      // refused as a copier of themselves.
      auto earlier = session->exec(
          "SELECT 1 FROM korvan_score_submissions WHERE run_fingerprint = $1"
          " AND status = 'verified' AND player <> (SELECT player FROM korvan_score_submissions"
          " WHERE id = $2::bigint) LIMIT 1",
          {judged.fingerprint, id});
      if (earlier.ok() && earlier.rows() > 0) {
        judged.status = "rejected";
        judged.refusal = "copied";
        judged.verdict = "refused: another player's submission of this run verified first";
      }
    }
    const std::string& status = judged.status;
    const std::string& verdict = judged.verdict;
    // One transaction: the verdict and, for a verified run, the best.
    const auto step = [&](const char* sql, const std::vector<pg::Param>& params) {
      auto done = session->exec(sql, params);
      if (!done.ok()) error = done.error;
      return done.ok();
    };
    // The status condition keeps a row that was settled meanwhile from being overwritten. Empty
    // refusal and fingerprint become NULL, and checked_at stays NULL for a submission that remains
    // pending.
    bool ok =
        step("BEGIN", {}) && step(
                                 "UPDATE korvan_score_submissions SET status = $2, verdict = $3,"
                                 " checked_at = CASE WHEN $2 = 'pending' THEN NULL ELSE now() END,"
                                 " refusal = nullif($4, ''), run_fingerprint = nullif($5, '')"
                                 " WHERE id = $1::bigint AND status = 'pending'",
                                 {id, status, verdict, judged.refusal, judged.fingerprint});
    // An existing leaderboard row gives way only to a higher score, or to any verified one if it
    // is not verified itself: against a verified 1200, a new 900 changes nothing and 1300 replaces
    // it.
    if (ok && status == "verified")
      ok = step(
          "INSERT INTO korvan_scores AS s (leaderboard, player, score, reported_at, build,"
          " replay_digest, status, submission) SELECT leaderboard, player, score, reported_at,"
          " build, replay_digest, 'verified', id FROM korvan_score_submissions"
          " WHERE id = $1::bigint"
          " ON CONFLICT (leaderboard, player) DO UPDATE SET score = excluded.score,"
          "  reported_at = excluded.reported_at, build = excluded.build,"
          "  replay_digest = excluded.replay_digest, replay = NULL, status = 'verified',"
          "  submission = excluded.submission"
          " WHERE excluded.score > s.score OR s.status <> 'verified'",
          {id});
    ok = ok && step("COMMIT", {});
    if (!ok) {
      // Ends the failed transaction so that the next submission can begin its own on the same
      // session.
      session->exec("ROLLBACK");
      out << "not recorded: " << error << '\n';
      ++kept;
      continue;
    }
    if (status == "verified") {
      ++verified;
      out << "verified\n";
    } else if (status == "rejected") {
      ++rejected;
      out << "rejected: " << verdict << '\n';
    } else {
      ++kept;
      out << "stays pending: " << verdict << '\n';
    }
  }
  out << pending.rows() << " checked: " << verified << " verified, " << rejected << " rejected, "
      << kept << " left pending\n";
  return 0;
}

}  // namespace services::games
