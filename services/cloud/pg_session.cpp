#include "services/cloud/pg_session.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <utility>

#include "services/cloud/database_url.h"

namespace services::cloud::pg {

namespace {

using Clock = std::chrono::steady_clock;

// Each entry brings the schema from the version before it to its own
// (entry 0 makes version 1). Never edit a released entry; add one.
const std::vector<std::vector<const char*>> kGamesMigrations = {
    {
        // Each player's own rows: the player is the role that logged in,
        // which the server checks, never a name the game sends.
        "CREATE TABLE korvan_achievements (player text NOT NULL DEFAULT current_user,"
        " id text NOT NULL, steps bigint NOT NULL DEFAULT 0,"
        " unlocked boolean NOT NULL DEFAULT false, unlocked_at timestamptz,"
        " PRIMARY KEY (player, id))",
        // Each player's best per leaderboard. The replay columns are filled
        // when a score comes with its replay: 'pending' until it is checked.
        "CREATE TABLE korvan_scores (leaderboard text NOT NULL,"
        " player text NOT NULL DEFAULT current_user, score bigint NOT NULL,"
        " reported_at timestamptz NOT NULL DEFAULT now(), build text, replay_digest text,"
        " replay bytea, status text NOT NULL DEFAULT 'unverified'"
        " CHECK (status IN ('unverified', 'pending', 'verified', 'rejected')),"
        " PRIMARY KEY (leaderboard, player))",
        // The top rows: best first, the earlier of equal scores first.
        "CREATE INDEX korvan_scores_top ON korvan_scores (leaderboard, score DESC, reported_at)",
        "CREATE TABLE korvan_analytics (reported_at timestamptz NOT NULL DEFAULT now(),"
        " role text NOT NULL DEFAULT current_user, installation text NOT NULL,"
        " kind text NOT NULL, fields jsonb NOT NULL)",
    },
    {
        // Every reported run, kept on its own: the leaderboard (korvan_scores)
        // becomes each player's best verified score, written only by the
        // operator's check, so a pending or rejected run never replaces a
        // verified best. A run without its replay stays 'unverified'.
        "CREATE TABLE korvan_score_submissions (id bigserial PRIMARY KEY,"
        " leaderboard text NOT NULL, player text NOT NULL DEFAULT current_user,"
        " score bigint NOT NULL, reported_at timestamptz NOT NULL DEFAULT now(), build text,"
        " replay_digest text, replay bytea, status text NOT NULL DEFAULT 'unverified'"
        " CHECK (status IN ('unverified', 'pending', 'verified', 'rejected')),"
        " checked_at timestamptz, verdict text)",
        "CREATE INDEX korvan_score_submissions_pending ON korvan_score_submissions (id)"
        " WHERE status = 'pending'",
        "INSERT INTO korvan_score_submissions (leaderboard, player, score, reported_at, build,"
        " replay_digest, replay, status) SELECT leaderboard, player, score, reported_at, build,"
        " replay_digest, replay, status FROM korvan_scores WHERE status <> 'verified'",
        "DELETE FROM korvan_scores WHERE status <> 'verified'",
        // The run whose check put the score there.
        "ALTER TABLE korvan_scores ADD COLUMN submission bigint",
    },
    {
        // Each report the game sends carries a key of its own, applied once:
        // a report sent again after its acknowledgement was lost changes
        // nothing. Achievement reports leave their keys here; a submission
        // keeps its own.
        "CREATE TABLE IF NOT EXISTS korvan_report_keys (player text NOT NULL DEFAULT"
        " current_user, key text NOT NULL, applied_at timestamptz NOT NULL DEFAULT now(),"
        " PRIMARY KEY (player, key))",
        "ALTER TABLE korvan_score_submissions ADD COLUMN IF NOT EXISTS report_key text",
        "CREATE UNIQUE INDEX IF NOT EXISTS korvan_score_submissions_report_key"
        " ON korvan_score_submissions (player, report_key)",
        "ALTER TABLE korvan_analytics ADD COLUMN IF NOT EXISTS report_key text",
        "CREATE UNIQUE INDEX IF NOT EXISTS korvan_analytics_report_key"
        " ON korvan_analytics (role, report_key)",
    },
    {
        // Why a submission was refused, in one word (the verdict says it
        // for a person), and the run its replay holds (the verifier's
        // fingerprint: seed, state digests, ending), whatever file carried it.
        "ALTER TABLE korvan_score_submissions ADD COLUMN IF NOT EXISTS refusal text",
        "ALTER TABLE korvan_score_submissions ADD COLUMN IF NOT EXISTS run_fingerprint text",
        "CREATE INDEX IF NOT EXISTS korvan_score_submissions_run"
        " ON korvan_score_submissions (run_fingerprint) WHERE run_fingerprint IS NOT NULL",
        // A replay belongs to the first player whose login submitted it. The
        // digest is the server's own SHA-256 of the bytes it keeps, never
        // the one the game sends, and the player is the login role: nothing
        // a client writes decides either. A copy another player submits is
        // kept, refused, with its reason.
        "CREATE TABLE IF NOT EXISTS korvan_replay_owners (digest text PRIMARY KEY,"
        " player text NOT NULL, first_seen timestamptz NOT NULL DEFAULT now())",
        "CREATE OR REPLACE FUNCTION korvan_bind_replay() RETURNS trigger LANGUAGE plpgsql"
        " SECURITY DEFINER SET search_path FROM CURRENT AS $$"
        " BEGIN"
        "  NEW.refusal := NULL;"
        "  NEW.run_fingerprint := NULL;"
        "  IF NEW.replay IS NULL THEN NEW.replay_digest := NULL; RETURN NEW; END IF;"
        "  NEW.replay_digest := encode(sha256(NEW.replay), 'hex');"
        "  INSERT INTO korvan_replay_owners (digest, player) VALUES (NEW.replay_digest, NEW.player)"
        "   ON CONFLICT (digest) DO NOTHING;"
        "  IF (SELECT player FROM korvan_replay_owners WHERE digest = NEW.replay_digest)"
        "     <> NEW.player THEN NEW.refusal := 'copied'; END IF;"
        "  RETURN NEW;"
        " END $$",
        // The player's own insert may only make a pending row (its policy);
        // the refusal is written after it, as the tables' owner.
        "CREATE OR REPLACE FUNCTION korvan_refuse_copy() RETURNS trigger LANGUAGE plpgsql"
        " SECURITY DEFINER SET search_path FROM CURRENT AS $$"
        " BEGIN"
        "  UPDATE korvan_score_submissions SET status = 'rejected', checked_at = now(),"
        "   verdict = 'refused: another player submitted this replay first' WHERE id = NEW.id;"
        "  RETURN NULL;"
        " END $$",
        "DROP TRIGGER IF EXISTS korvan_bind_replay ON korvan_score_submissions",
        "CREATE TRIGGER korvan_bind_replay BEFORE INSERT ON korvan_score_submissions"
        " FOR EACH ROW EXECUTE FUNCTION korvan_bind_replay()",
        "DROP TRIGGER IF EXISTS korvan_refuse_copy ON korvan_score_submissions",
        "CREATE TRIGGER korvan_refuse_copy AFTER INSERT ON korvan_score_submissions"
        " FOR EACH ROW WHEN (NEW.refusal = 'copied') EXECUTE FUNCTION korvan_refuse_copy()",
        // An achievement only rises: steps never fall, an unlock stays, for
        // every writer (the game's own statement only ever raises them).
        "CREATE OR REPLACE FUNCTION korvan_achievement_rises() RETURNS trigger"
        " LANGUAGE plpgsql AS $$"
        " BEGIN"
        "  IF NEW.steps < OLD.steps OR (OLD.unlocked AND NOT NEW.unlocked) THEN"
        "   RAISE EXCEPTION 'an achievement only rises: % of % stays at % steps%',"
        "    OLD.id, OLD.player, OLD.steps, CASE WHEN OLD.unlocked THEN ', unlocked' ELSE '' END"
        "    USING ERRCODE = 'check_violation';"
        "  END IF;"
        "  RETURN NEW;"
        " END $$",
        "DROP TRIGGER IF EXISTS korvan_achievement_rises ON korvan_achievements",
        "CREATE TRIGGER korvan_achievement_rises BEFORE UPDATE ON korvan_achievements"
        " FOR EACH ROW EXECUTE FUNCTION korvan_achievement_rises()",
    },
};

// Replaces libpq's default notice processor, which prints to stderr; CREATE TABLE IF NOT EXISTS on
// an existing table would raise such a notice.
void quiet(void*, const char*) {}

PGresult* as_result(void* p) {
  return static_cast<PGresult*>(p);
}

}  // namespace

// ---- Result ----

Result::~Result() {
  if (result_) PQclear(as_result(result_));
}

// The source is left with a null result_, so PQclear runs once for each libpq result.
Result::Result(Result&& other) noexcept
    : error(std::move(other.error)),
      lost(other.lost),
      result_(std::exchange(other.result_, nullptr)) {}

Result& Result::operator=(Result&& other) noexcept {
  // Without this test a self-assignment would free the result and then keep the dangling pointer.
  if (this != &other) {
    if (result_) PQclear(as_result(result_));
    error = std::move(other.error);
    lost = other.lost;
    result_ = std::exchange(other.result_, nullptr);
  }
  return *this;
}

// A failed statement counts as zero rows, so a loop up to rows() is skipped after an error.
int Result::rows() const {
  return result_ && ok() ? PQntuples(as_result(result_)) : 0;
}

// SQL NULL comes back as an empty string, the same as an empty text; is_null tells them apart. The
// row must be below rows().
std::string Result::text(int row, int column) const {
  return PQgetvalue(as_result(result_), row, column);
}

// Reads the leading digits of the server's text form: "42" gives 42. NULL, text that starts with
// no number, and values too large for 64 bits give 0, because from_chars then leaves n alone.
std::int64_t Result::integer(int row, int column) const {
  const char* text = PQgetvalue(as_result(result_), row, column);
  std::int64_t n = 0;
  std::from_chars(text, text + std::char_traits<char>::length(text), n);
  return n;
}

bool Result::is_null(int row, int column) const {
  return PQgetisnull(as_result(result_), row, column) != 0;
}

// ---- Session ----

std::unique_ptr<Session> Session::open(const std::string& url, std::string& error,
                                       int connect_seconds) {
  // Our defaults first; the address's own settings override them.
  const std::string timeout = std::to_string(std::max(connect_seconds, 2));
  const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* values[] = {timeout.c_str(), "korvan", url.c_str(), nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (!conn) {
    error = "out of memory";
    return nullptr;
  }
  if (PQstatus(conn) != CONNECTION_OK) {
    error = redact_connection_error(one_line(PQerrorMessage(conn)), url);
    PQfinish(conn);
    return nullptr;
  }
  PQsetNoticeProcessor(conn, quiet, nullptr);
  std::unique_ptr<Session> session(new Session());
  session->conn_ = conn;
  return session;
}

Session::~Session() {
  if (conn_) PQfinish(static_cast<PGconn*>(conn_));
}

// Reports the state libpq has noted and sends nothing, so a server that vanished shows up after a
// send or read has failed.
bool Session::broken() const {
  return PQstatus(static_cast<PGconn*>(conn_)) == CONNECTION_BAD;
}

Result Session::exec(const char* sql, const std::vector<Param>& params) {
  auto* conn = static_cast<PGconn*>(conn_);
  Result out;
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
  const auto lost = [&](std::string why) {
    out.error = why.empty() ? "the connection failed" : std::move(why);
    out.lost = true;
    return std::move(out);
  };
  if (PQsendQueryParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                        nullptr, 0) == 0) {
    out.error = one_line(PQerrorMessage(conn));
    out.lost = broken();
    if (out.error.empty()) out.error = "the statement could not be sent";
    return out;
  }
  const auto until = Clock::now() + limit_;
  const auto give_up = [&] {
    const auto now = Clock::now();
    return now >= until || (stop_at_ && now.time_since_epoch().count() >= stop_at_->load());
  };
  while (true) {
    while (PQisBusy(conn) != 0) {
      if (give_up()) return lost("the database server did not answer in time");
      pollfd ready{PQsocket(conn), POLLIN, 0};
      poll(&ready, 1, 20);
      if (PQconsumeInput(conn) == 0) return lost(one_line(PQerrorMessage(conn)));
    }
    PGresult* result = PQgetResult(conn);
    if (!result) break;
    if (out.result_)
      PQclear(result);
    else
      out.result_ = result;
  }
  const auto status = out.result_ ? PQresultStatus(as_result(out.result_)) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    out.error = one_line(out.result_ ? PQresultErrorMessage(as_result(out.result_)) : "");
    if (out.error.empty()) out.error = one_line(PQerrorMessage(conn));
    if (out.error.empty()) out.error = "the statement failed";
    const char* state =
        out.result_ ? PQresultErrorField(as_result(out.result_), PG_DIAG_SQLSTATE) : nullptr;
    out.lost = broken() || (state && server_went(state));
  }
  return out;
}

// ---- helpers ----

std::string one_line(std::string_view message) {
  std::string text;
  for (const char c : message) {
    if (c == '\n' || c == '\t' || c == '\r') {
      if (!text.empty() && text.back() != ' ') text += ' ';
    } else {
      text += c;
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool server_went(std::string_view sqlstate) {
  return sqlstate.starts_with("08") || sqlstate == "57P01" || sqlstate == "57P02" ||
         sqlstate == "57P03";
}

// Writes PostgreSQL's hex input form, high half first: the bytes 15 and 160 become \x0fa0. No
// bytes gives \x, an empty bytea and not NULL.
std::string bytea_param(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\\x";
  out.reserve(2 + bytes.size() * 2);
  for (const auto b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// An address that cannot be parsed gives no options and falls through to the defaults; if those
// name no user either, the answer is empty.
std::string login_user(const std::string& url) {
  char* message = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &message);
  if (message) PQfreemem(message);
  std::string user;
  if (options) {
    for (auto* o = options; o->keyword; ++o)
      if (std::string_view(o->keyword) == "user" && o->val) user = o->val;
    PQconninfoFree(options);
  }
  if (!user.empty()) return user;
  // libpq's own default: PGUSER, else the operating system's user name.
  if (PQconninfoOption* defaults = PQconndefaults()) {
    for (auto* o = defaults; o->keyword; ++o)
      if (std::string_view(o->keyword) == "user" && o->val) user = o->val;
    PQconninfoFree(defaults);
  }
  return user;
}

// Runs the missing migrations in one transaction. PostgreSQL rolls back table changes too, so a
// failed step leaves the old schema and version in place.
bool migrate_games_schema(Session& session, std::string& error, bool& lost) {
  const auto failed = [&](const Result& result, const std::string& what) {
    error = what + result.error;
    lost = result.lost;
    return false;
  };
  // Version 0 means the version table is missing or empty. No value means the query failed, with
  // error and lost already filled in.
  const auto current = [&]() -> std::optional<int> {
    auto found = session.exec("SELECT to_regclass('korvan_games_schema') IS NOT NULL");
    if (!found.ok()) {
      failed(found, "");
      return std::nullopt;
    }
    if (found.text(0, 0) != "t") return 0;
    auto version = session.exec("SELECT coalesce(max(version), 0) FROM korvan_games_schema");
    if (!version.ok()) {
      failed(version, "");
      return std::nullopt;
    }
    return static_cast<int>(version.integer(0, 0));
  };
  auto version = current();
  if (!version) return false;
  const int newest = static_cast<int>(kGamesMigrations.size());
  if (*version > newest) {
    error = "the games tables' schema is version " + std::to_string(*version) +
            ", newer than this game knows (" + std::to_string(newest) + ")";
    return false;
  }
  // An up-to-date schema returns here, without taking the lock or writing.
  if (*version == newest) return true;
  const auto step = [&](const char* sql) {
    auto done = session.exec(sql);
    if (done.ok()) return true;
    // The error is copied before ROLLBACK, whose own result is dropped.
    failed(done, "cannot set up the games tables: ");
    session.exec("ROLLBACK");
    return false;
  };
  // One migrating client at a time; the others find it done.
  if (!step("BEGIN") || !step("SELECT pg_advisory_xact_lock(4937302)") ||
      !step("CREATE TABLE IF NOT EXISTS korvan_games_schema (version integer NOT NULL)"))
    return false;
  // Read again under the lock, since another client may have migrated while this one waited. From
  // version 1 of 2, the loop runs just entry 1; from 2 it runs nothing.
  version = current();
  if (!version) return false;
  for (int v = *version; v < newest; ++v)
    for (const char* sql : kGamesMigrations[static_cast<std::size_t>(v)])
      if (!step(sql)) return false;
  const std::string set_version =
      "INSERT INTO korvan_games_schema VALUES (" + std::to_string(newest) + ")";
  return step("DELETE FROM korvan_games_schema") && step(set_version.c_str()) && step("COMMIT");
}

// For statements that take no parameters, such as CREATE ROLE: pattern is a query whose first
// field is the finished SQL, and that text is then run. The pattern must do the quoting of the
// values. Returns the error, or nothing on success.
std::optional<std::string> run_built(Session& session, const std::string& pattern,
                                     const std::vector<Param>& params) {
  auto text = session.exec(pattern.c_str(), params);
  if (!text.ok()) return text.error;
  auto done = session.exec(text.text(0, 0).c_str());
  if (!done.ok()) return done.error;
  return std::nullopt;
}

}  // namespace services::cloud::pg
