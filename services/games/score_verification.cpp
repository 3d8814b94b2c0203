#include "services/games/score_verification.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "services/cloud/database_url.h"
#include "services/cloud/operator_tool.h"
#include "services/cloud/pg_session.h"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace services::games {

namespace pg = cloud::pg;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kMostOutput = std::size_t{64} * 1024;

// A folder only this user can enter, removed with everything in it.
class PrivateFolder {
 public:
  PrivateFolder() {
    std::error_code ec;
    std::string pattern =
        (std::filesystem::temp_directory_path(ec) / "korvan-verify-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;  // mkdtemp makes it 0700
  }
  ~PrivateFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

bool write_private_file(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return close(fd) == 0;
}

std::vector<std::uint8_t> from_hex(const std::string& hex) {
  const auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::vector<std::uint8_t> bytes(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]));
  return bytes;
}

// The last line the program printed, as a terminal may show it.
std::string last_line(const std::string& output) {
  std::size_t end = output.find_last_not_of("\n\r ");
  if (end == std::string::npos) return {};
  const std::size_t begin = output.rfind('\n', end);
  std::string line = output.substr(begin == std::string::npos ? 0 : begin + 1,
                                   end + 1 - (begin == std::string::npos ? 0 : begin + 1));
  if (line.size() > 300) line = line.substr(0, 300) + "...";
  return cloud::print_safely(line);
}

}  // namespace

ProgramRun run_program(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  ProgramRun run;
  if (argv.empty()) return run;
  int pipe_fds[2];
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
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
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
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      close(pipe_fds[0]);
      run.end = ProgramRun::End::TimedOut;
      return run;
    }
    if (open_pipe) {
      pollfd ready{pipe_fds[0], POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(std::min<long long>(left, 100))) > 0) {
        char buffer[4096];
        const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n > 0) {
          if (run.output.size() < kMostOutput)
            run.output.append(
                buffer, std::min(static_cast<std::size_t>(n), kMostOutput - run.output.size()));
        } else if (n == 0 || errno != EINTR) {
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

Judgement judge_check(const ProgramRun& run, std::chrono::milliseconds limit) {
  Judgement j;
  const std::string line = last_line(run.output);
  // The lines the program prints before its verdict: "run <hex>" once it
  // played the run, "refusal <word>" when it refused it unplayed.
  const auto tagged = [&run](const std::string& tag) {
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

std::optional<std::uint64_t> claimed_frames(const std::vector<std::uint8_t>& replay) {
  // "KRPL", the format byte, then chunks: length (u32), CRC (u32), kind, payload.
  std::size_t pos = 5;
  std::optional<std::uint64_t> frames;
  const auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(replay[at + i]) << (8 * i);
    return v;
  };
  while (replay.size() >= 9 && pos <= replay.size() - 9) {
    const std::uint64_t length = u32(pos);
    if (length > replay.size() - pos - 9) break;
    const std::size_t payload = pos + 9;
    if (replay[pos + 8] == 3) {
      // The ending: score (string), kills (zigzag), frames (varint).
      std::size_t at = payload;
      const std::size_t end = payload + length;
      const auto varint = [&]() -> std::optional<std::uint64_t> {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64 && at < end; shift += 7) {
          const std::uint8_t c = replay[at++];
          v |= static_cast<std::uint64_t>(c & 0x7F) << shift;
          if (!(c & 0x80)) return v;
        }
        return std::nullopt;
      };
      const auto text_length = varint();
      if (!text_length || *text_length > end - at) break;
      at += *text_length;
      if (!varint()) break;
      frames = varint();
    }
    pos = payload + length;
  }
  return frames;
}

std::chrono::milliseconds check_time_limit(const ScoreCheckOptions& options,
                                           std::optional<std::uint64_t> frames) {
  using std::chrono::milliseconds;
  if (!frames) return options.most_per_replay;
  const auto per_frame_us = static_cast<std::uint64_t>(options.per_frame.count());
  // Bounded before multiplying, so a claim of 2^64 frames cannot wrap.
  const std::uint64_t most_frames = static_cast<std::uint64_t>(options.most_per_replay.count()) *
                                    1000 / std::max<std::uint64_t>(per_frame_us, 1);
  if (*frames >= most_frames) return options.most_per_replay;
  const milliseconds derived =
      options.start_up + milliseconds(static_cast<std::int64_t>(*frames * per_frame_us / 1000));
  return std::min(derived, options.most_per_replay);
}

namespace {

// The next claimable submission, round robin over players (the one whose
// run was claimed longest ago first, then fewer attempts, then the oldest),
// claimed for `$2` ms and its attempt counted. A row another verifier holds
// locked (a verdict being written) is skipped, not waited for.
constexpr const char* kClaimSql =
    "WITH next AS (SELECT s.id, s.player FROM korvan_score_submissions s"
    "  LEFT JOIN korvan_verify_turns t ON t.player = s.player"
    "  WHERE s.status = 'pending' AND (s.claimed_until IS NULL OR s.claimed_until < now())"
    "   AND (s.retry_at IS NULL OR s.retry_at <= now()) AND s.attempts < $3::int"
    "  ORDER BY t.served_at NULLS FIRST, s.attempts, s.id LIMIT 1 FOR UPDATE OF s SKIP LOCKED),"
    " turn AS (INSERT INTO korvan_verify_turns SELECT player, clock_timestamp() FROM next"
    "  ON CONFLICT (player) DO UPDATE SET served_at = excluded.served_at)"
    " UPDATE korvan_score_submissions s SET claimed_by = $1,"
    "  claimed_until = now() + $2::bigint * interval '1 millisecond', attempts = s.attempts + 1"
    " FROM next WHERE s.id = next.id"
    " RETURNING s.id, s.player, s.score, coalesce(s.replay_digest, ''),"
    "  coalesce(octet_length(s.replay), -1), s.attempts";

// Whether anything is claimable (a claim that found nothing may have lost a
// race for the last row it looked at).
constexpr const char* kAnyClaimableSql =
    "SELECT EXISTS (SELECT 1 FROM korvan_score_submissions WHERE status = 'pending'"
    " AND (claimed_until IS NULL OR claimed_until < now())"
    " AND (retry_at IS NULL OR retry_at <= now()) AND attempts < $1::int)";

// Claims that lapsed on their last attempt (their verifier stopped during
// it): set aside, with the reason.
constexpr const char* kSweepSql =
    "UPDATE korvan_score_submissions SET status = 'failed', checked_at = now(),"
    " verdict = 'no verdict after ' || attempts || ' attempts: the verifier stopped during the"
    " last one', claimed_by = NULL, claimed_until = NULL"
    " WHERE status = 'pending' AND attempts >= $1::int"
    " AND (claimed_until IS NULL OR claimed_until < now())";

// A verdict, written only while this verifier's claim holds.
constexpr const char* kVerdictSql =
    "UPDATE korvan_score_submissions SET status = $2, verdict = $3, checked_at = now(),"
    " claimed_by = NULL, claimed_until = NULL, retry_at = NULL,"
    " refusal = nullif($5, ''), run_fingerprint = nullif($6, '')"
    " WHERE id = $1::bigint AND status = 'pending' AND claimed_by = $4 RETURNING id";

// No verdict: back to pending after the back-off ($3 ms, doubled for each
// attempt after the first, at most 2^20 times), or set aside after the last
// attempt.
constexpr const char* kRetrySql =
    "UPDATE korvan_score_submissions SET verdict = $2, claimed_by = NULL, claimed_until = NULL,"
    " status = CASE WHEN attempts >= $4::int THEN 'failed' ELSE 'pending' END,"
    " checked_at = CASE WHEN attempts >= $4::int THEN now() END,"
    " retry_at = CASE WHEN attempts >= $4::int THEN NULL ELSE now() + $3::bigint *"
    "  power(2, least(greatest(attempts - 1, 0), 20))::bigint * interval '1 millisecond' END"
    " WHERE id = $1::bigint AND status = 'pending' AND claimed_by = $5 RETURNING status";

constexpr const char* kBestSql =
    "INSERT INTO korvan_scores AS s (leaderboard, player, score, reported_at, build,"
    " replay_digest, status, submission) SELECT leaderboard, player, score, reported_at,"
    " build, replay_digest, 'verified', id FROM korvan_score_submissions"
    " WHERE id = $1::bigint"
    " ON CONFLICT (leaderboard, player) DO UPDATE SET score = excluded.score,"
    "  reported_at = excluded.reported_at, build = excluded.build,"
    "  replay_digest = excluded.replay_digest, replay = NULL, status = 'verified',"
    "  submission = excluded.submission"
    " WHERE excluded.score > s.score OR s.status <> 'verified'";

std::string default_verifier_name() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  return std::string(host) + ":" + std::to_string(getpid());
}

// What the workers share: the count of claims left, the tallies and the
// output, one line at a time.
struct Run {
  std::mutex mutex;
  int claims_left = 0;
  int checked = 0, verified = 0, rejected = 0, kept = 0, failed = 0;
  bool broken = false;  // a statement failed or the connection went
  std::string error;
  std::ostream* out = nullptr;
  void line(const std::string& text) {
    std::lock_guard lock(mutex);
    *out << text << '\n' << std::flush;
  }
  bool take_claim() {
    std::lock_guard lock(mutex);
    if (broken || claims_left <= 0) return false;
    --claims_left;
    return true;
  }
  void give_back_claim() {
    std::lock_guard lock(mutex);
    ++claims_left;
  }
  void fail(const std::string& why) {
    std::lock_guard lock(mutex);
    if (!broken) error = why;
    broken = true;
  }
};

struct Claim {
  std::string id, player, score, digest;
  std::int64_t size = -1;  // -1: no replay
  int attempt = 0;
};

// The check of one claimed submission: the status it should get
// ("verified", "rejected", or "" for no verdict) and the line to keep.
// The check of one claimed submission (judge_check's judgement; a status of
// "pending" is no verdict).
Judgement check_one(pg::Session& session, const Claim& claim, const ScoreCheckOptions& options,
                    const std::filesystem::path& folder) {
  Judgement j;
  if (claim.size < 0) {
    j.verdict = "no replay";
    return j;
  }
  if (static_cast<std::uint64_t>(claim.size) > kMostReplayBytes) {
    j.status = "rejected";
    j.refusal = "too-large";
    j.verdict = "the replay is " + std::to_string(claim.size) + " bytes, more than the " +
                std::to_string(kMostReplayBytes) + " a run can have";
    return j;
  }
  auto read = session.exec(
      "SELECT encode(replay, 'hex') FROM korvan_score_submissions WHERE id = $1::bigint",
      {claim.id});
  if (!read.ok() || read.rows() != 1 || read.is_null(0, 0)) {
    j.verdict = "cannot read the replay: " + (read.ok() ? std::string("gone") : read.error);
    return j;
  }
  const std::vector<std::uint8_t> bytes = from_hex(read.text(0, 0));
  const std::filesystem::path file = folder / ("submission-" + claim.id + ".krpl");
  if (!write_private_file(file, bytes)) {
    j.verdict = "cannot write the replay to a file";
    return j;
  }
  const auto limit = check_time_limit(options, claimed_frames(bytes));
  std::vector<std::string> argv = {options.korvan.string(), "--verify-replay", file.string(),
                                   "--expect-score", claim.score};
  if (!claim.digest.empty()) {
    argv.emplace_back("--expect-digest");
    argv.push_back(claim.digest);
  }
  const ProgramRun run = run_program(argv, limit);
  std::error_code ec;
  std::filesystem::remove(file, ec);
  j = judge_check(run, limit);
  // A run another player's submission verified first is a copy of it,
  // whatever file it came in.
  if (j.status == "verified" && !j.fingerprint.empty()) {
    auto earlier = session.exec(
        "SELECT 1 FROM korvan_score_submissions WHERE run_fingerprint = $1"
        " AND status = 'verified' AND player <> (SELECT player FROM korvan_score_submissions"
        " WHERE id = $2::bigint) LIMIT 1",
        {j.fingerprint, claim.id});
    if (earlier.ok() && earlier.rows() > 0) {
      j.status = "rejected";
      j.refusal = "copied";
      j.verdict = "refused: another player's submission of this run verified first";
    }
  }
  return j;
}

void work(const std::string& url, const ScoreCheckOptions& options, const std::string& name,
          const std::filesystem::path& folder, Run& run) {
  std::string error;
  auto session = pg::Session::open(url, error);
  if (!session) {
    run.fail("cannot reach the database server " + cloud::redact_database_url(url) + ": " + error);
    return;
  }
  // A check may take its whole time limit; statements never do.
  const auto claim_for = options.claim_timeout.count() > 0
                             ? options.claim_timeout
                             : options.most_per_replay + std::chrono::minutes(1);
  const std::string attempts = std::to_string(options.attempts);
  while (run.take_claim()) {
    std::optional<pg::Result> claimed;
    // A claim that found nothing while rows are claimable lost a race
    // for its row: it tries again.
    for (int tries = 0; tries < 20; ++tries) {
      // Claims are made one at a time, every verifier's (a lock of the
      // claim's own transaction, a few milliseconds): each sees whose turn
      // the one before it took, so concurrent claims still go round the
      // players rather than all to the first in line.
      const auto begin = session->exec("BEGIN");
      auto turn = session->exec("SELECT pg_advisory_xact_lock(4937303)");
      claimed = session->exec(kClaimSql, {name, std::to_string(claim_for.count()), attempts});
      const bool committed =
          begin.ok() && turn.ok() && claimed->ok() && session->exec("COMMIT").ok();
      if (!committed) {
        session->exec("ROLLBACK");
        if (claimed->ok()) claimed->error = !turn.ok() ? turn.error : "the claim was not stored";
        break;
      }
      if (claimed->rows() > 0) break;
      auto any = session->exec(kAnyClaimableSql, {attempts});
      if (!any.ok() || any.text(0, 0) != "t") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!claimed->ok()) {
      run.fail(claimed->error);
      return;
    }
    if (claimed->rows() == 0) {
      run.give_back_claim();
      return;
    }
    Claim claim{claimed->text(0, 0),    claimed->text(0, 1),
                claimed->text(0, 2),    claimed->text(0, 3),
                claimed->integer(0, 4), static_cast<int>(claimed->integer(0, 5))};
    const Judgement judged = check_one(*session, claim, options, folder);
    const std::string status = judged.status == "pending" ? std::string() : judged.status;
    const std::string& verdict = judged.verdict;
    const std::string head =
        '#' + claim.id + ' ' + cloud::print_safely(claim.player) + ' ' + claim.score + ": ";
    if (!status.empty()) {
      bool ok = session->exec("BEGIN").ok();
      auto done = session->exec(
          kVerdictSql, {claim.id, status, verdict, name, judged.refusal, judged.fingerprint});
      ok = ok && done.ok();
      const bool held = ok && done.rows() == 1;
      if (held && status == "verified") {
        auto best = session->exec(kBestSql, {claim.id});
        ok = best.ok();
        if (!ok) done.error = best.error;
      }
      ok = ok && session->exec("COMMIT").ok();
      if (!ok) {
        session->exec("ROLLBACK");
        run.line(head + "not recorded: " + done.error);
        std::lock_guard lock(run.mutex);
        ++run.checked;
        ++run.kept;
        continue;
      }
      std::lock_guard lock(run.mutex);
      ++run.checked;
      if (!held) {
        ++run.kept;
        *run.out << head << "not recorded: the claim lapsed and another verifier has it\n";
      } else if (status == "verified") {
        ++run.verified;
        *run.out << head << "verified\n";
      } else {
        ++run.rejected;
        *run.out << head << "rejected: " << verdict << '\n';
      }
      continue;
    }
    auto retried = session->exec(
        kRetrySql,
        {claim.id, verdict, std::to_string(options.retry_after.count()), attempts, name});
    std::lock_guard lock(run.mutex);
    ++run.checked;
    if (!retried.ok() || retried.rows() != 1) {
      ++run.kept;
      *run.out << head << "not recorded: "
               << (retried.ok() ? "the claim lapsed and another verifier has it" : retried.error)
               << '\n';
    } else if (retried.text(0, 0) == "failed") {
      ++run.failed;
      *run.out << head << "failed after " << claim.attempt << " attempts: " << verdict << '\n';
    } else {
      ++run.kept;
      const auto wait =
          options.retry_after.count() * (std::int64_t{1} << std::clamp(claim.attempt - 1, 0, 20));
      *run.out << head << "stays pending: " << verdict << " (attempt " << claim.attempt << " of "
               << options.attempts << "; again after " << (wait + 999) / 1000 << " s)\n";
    }
  }
}

}  // namespace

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
  if (!pg::migrate_games_schema(*session, error, lost)) {
    err << "korvan-cloud: " << error << '\n';
    return lost ? 2 : 1;
  }
  auto swept = session->exec(kSweepSql, {std::to_string(options.attempts)});
  if (!swept.ok()) {
    err << "korvan-cloud: " << swept.error << '\n';
    return swept.lost ? 2 : 1;
  }
  PrivateFolder folder;
  if (folder.path().empty()) {
    err << "korvan-cloud: cannot make a private temporary folder for the replays\n";
    return 1;
  }
  Run run;
  run.claims_left = options.limit;
  run.out = &out;
  const std::string name = options.verifier.empty() ? default_verifier_name() : options.verifier;
  std::vector<std::thread> workers;
  const int count = std::max(options.workers, 1);
  workers.reserve(static_cast<std::size_t>(count));
  for (int w = 0; w < count; ++w)
    workers.emplace_back(work, std::cref(url), std::cref(options),
                         count == 1 ? name : name + "/" + std::to_string(w + 1),
                         std::cref(folder.path()), std::ref(run));
  for (auto& worker : workers) worker.join();
  out << run.checked << " checked: " << run.verified << " verified, " << run.rejected
      << " rejected, " << run.kept << " left pending, " << run.failed << " failed\n";
  if (run.broken) {
    err << "korvan-cloud: " << run.error << '\n';
    return 1;
  }
  return 0;
}

std::optional<int> retry_failed_scores(const std::string& url, std::optional<std::int64_t> id,
                                       std::string& error) {
  auto session = pg::Session::open(url, error);
  if (!session) {
    error = "cannot reach the database server " + cloud::redact_database_url(url) + ": " + error;
    return std::nullopt;
  }
  bool lost = false;
  if (!pg::migrate_games_schema(*session, error, lost)) return std::nullopt;
  auto done = session->exec(
      "UPDATE korvan_score_submissions SET status = 'pending', attempts = 0, retry_at = NULL,"
      " checked_at = NULL WHERE status = 'failed' AND ($1::bigint IS NULL OR id = $1::bigint)"
      " RETURNING id",
      {id ? pg::Param(std::to_string(*id)) : pg::Param()});
  if (!done.ok()) {
    error = done.error;
    return std::nullopt;
  }
  return done.rows();
}

}  // namespace services::games
