/*
 * Keeps achievements and leaderboards on a PostgreSQL server, with one worker thread owning the
 * session that run() writes and reads through. A report is folded into queued_ under mutex_ and
 * returns without waiting for the server; the worker puts it in the outbox, seals it into sealed_
 * under a key, writes it in a transaction and then acknowledges it. Progress shown to callers is
 * copy_, the last read, with sealed and queued changes on top, while leaderboards come from copy_
 * alone. The first read has to come before the first write, or unlock notices could not be judged.
 * The free functions at the end open sessions of their own for role set-up and top lists.
 */
#include "services/games/postgres_games_service.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/core/log.h"
#include "services/cloud/database_url.h"
#include "services/cloud/pg_session.h"

namespace services::games {

namespace pg = cloud::pg;
using folding::Changes;
using folding::now_ms;
using folding::StepChange;
using Clock = std::chrono::steady_clock;

namespace {

// Relative to what the server holds now, whoever wrote it last: steps =
// max(steps, min(cap, max(steps + add, at_least))), unlocked at the cap.
// The row is the logged-in player's (the player column's default). Only
// when the report's key is new: a report sent again changes nothing.
constexpr const char* kStepsSql =
    "WITH fresh AS (INSERT INTO korvan_report_keys (key) VALUES ($6::text)"
    "  ON CONFLICT DO NOTHING RETURNING 1)"
    " INSERT INTO korvan_achievements AS a (id, steps, unlocked, unlocked_at)"
    " SELECT $1::text, least($2::bigint, greatest($3::bigint, $4::bigint)),"
    "  least($2::bigint, greatest($3::bigint, $4::bigint)) >= $2::bigint,"
    "  CASE WHEN least($2::bigint, greatest($3::bigint, $4::bigint)) >= $2::bigint"
    "   THEN to_timestamp($5::bigint / 1000.0) END FROM fresh"
    " ON CONFLICT (player, id) DO UPDATE SET"
    "  steps = greatest(a.steps, least($2::bigint, greatest(a.steps + $3::bigint, $4::bigint))),"
    "  unlocked = a.unlocked OR"
    "   greatest(a.steps, least($2::bigint, greatest(a.steps + $3::bigint, $4::bigint))) >= $2,"
    "  unlocked_at = CASE WHEN a.unlocked THEN a.unlocked_at"
    "   WHEN greatest(a.steps, least($2::bigint, greatest(a.steps + $3::bigint, $4::bigint)))"
    "    >= $2::bigint THEN to_timestamp($5::bigint / 1000.0)"
    "   ELSE a.unlocked_at END";

// Every report is a submission of its own; one with its replay waits for
// the operator's check (korvan-cloud verify), which alone writes the
// leaderboard.
constexpr const char* kScoreSql =
    "INSERT INTO korvan_score_submissions"
    " (leaderboard, score, reported_at, build, replay_digest, replay, status, report_key)"
    " VALUES ($1, $2::bigint, to_timestamp($3::bigint / 1000.0), $4, $5, $6::bytea,"
    "  CASE WHEN $6::bytea IS NULL THEN 'unverified' ELSE 'pending' END, $7)"
    " ON CONFLICT DO NOTHING";

// Verified scores only, whatever else a table set up by an older version
// may still hold.
constexpr const char* kTopSql =
    "SELECT player, score, round(extract(epoch FROM reported_at) * 1000)::bigint"
    " FROM korvan_scores WHERE leaderboard = $1 AND status = 'verified'"
    " ORDER BY score DESC, reported_at, player LIMIT $2::int";

// Opens a session with the games tables in place; nullptr with `error`.
std::unique_ptr<pg::Session> open_games_session(const std::string& url, std::string& error,
                                                bool& unreachable, int connect_seconds = 3) {
  // Tells two failures apart for the callers' messages: no connection, or one lost while
  // migrating, sets `unreachable`; a schema step refused on a live connection leaves it false, and
  // `error` then stands on its own.
  unreachable = false;
  auto session = pg::Session::open(url, error, connect_seconds);
  if (!session) {
    unreachable = true;
    return nullptr;
  }
  bool lost = false;
  if (!pg::migrate_games_schema(*session, error, lost)) {
    unreachable = lost;
    return nullptr;
  }
  return session;
}

// nullopt when the statement failed (`result` says why).
bool read_top(pg::Session& session, const std::string& leaderboard, int limit,
              std::vector<folding::ScoreRow>& out, pg::Result& result) {
  // Rows are appended to `out`, not replaced, so read() can gather all its leaderboards in one
  // vector. On failure `out` is as it was and the result is false.
  result = session.exec(kTopSql, {leaderboard, std::to_string(limit)});
  if (!result.ok()) return false;
  for (int r = 0; r < result.rows(); ++r)
    out.push_back({leaderboard, result.text(r, 0), result.integer(r, 1), result.integer(r, 2)});
  return true;
}

// One outbox entry's body: the change of one achievement or one
// leaderboard (a score's replay goes in the entry's bytes).
std::string encode_entry(const Changes& change) {
  // Expects exactly one step or one score change, as sync_outbox_locked builds it: each turn of
  // these loops assigns `j` anew, so with several changes the last would win. An empty change
  // gives "null", which decode_entry turns away.
  nlohmann::json j;
  for (const auto& [id, step] : change.steps)
    j = {{"achievement", id},
         {"add", step.add},
         {"at_least", step.at_least},
         {"cap", step.cap},
         {"time_ms", step.time_ms}};
  for (const auto& [board, score] : change.scores) {
    j = {{"leaderboard", board}, {"score", score.score}, {"time_ms", score.time_ms}};
    if (score.attachment)
      j["replay"] = {{"build", score.attachment->build},
                     {"digest", score.attachment->replay_digest}};
  }
  return j.dump();
}

// The reverse of encode_entry. `bytes` are used just when the body has a "replay" part; a score
// without one keeps a null attachment and is sent as unverified.
std::optional<Changes> decode_entry(const std::string& body, const std::string& bytes) {
  // With exceptions off, broken text gives a discarded value, which is not an object and so ends
  // in nullopt like a JSON array or number would.
  const auto j = nlohmann::json::parse(body, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  Changes change;
  // at() and get() throw on a missing field or a string where a number belongs. Catching that here
  // makes a damaged entry unreadable instead of stopping the constructor.
  try {
    if (j.contains("achievement")) {
      change.steps.emplace(
          j.at("achievement").get<std::string>(),
          StepChange{j.at("add").get<std::int64_t>(), j.at("at_least").get<std::int64_t>(),
                     j.at("cap").get<std::int64_t>(), j.at("time_ms").get<std::int64_t>()});
    } else if (j.contains("leaderboard")) {
      folding::ScoreChange score{j.at("score").get<std::int64_t>(),
                                 j.at("time_ms").get<std::int64_t>(), nullptr};
      if (j.contains("replay")) {
        auto attachment = std::make_shared<ScoreAttachment>();
        attachment->build = j["replay"].at("build").get<std::string>();
        attachment->replay_digest = j["replay"].at("digest").get<std::string>();
        attachment->replay.assign(bytes.begin(), bytes.end());
        score.attachment = std::move(attachment);
      }
      change.scores.emplace(j.at("leaderboard").get<std::string>(), std::move(score));
    } else {
      return std::nullopt;
    }
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  return change;
}

}  // namespace

PostgresGamesService::PostgresGamesService(std::string url, GamesConfig config,
                                           engine::MainThreadQueue& main_thread)
    : PostgresGamesService(std::move(url), std::move(config), main_thread, Options{}) {}

PostgresGamesService::PostgresGamesService(std::string url, GamesConfig config,
                                           engine::MainThreadQueue& main_thread, Options options)
    : PostgresGamesService(std::move(url), std::move(config), main_thread, options, nullptr) {}

// The other two constructors end here. A null outbox becomes one with an empty path, so the code
// below needs no null checks; run() takes the empty path to mean that nothing outlives the
// service. player_ starts as the login in the URL until the server names the role.
PostgresGamesService::PostgresGamesService(std::string url, GamesConfig config,
                                           engine::MainThreadQueue& main_thread, Options options,
                                           std::shared_ptr<cloud::Outbox> outbox)
    : url_(std::move(url)),
      shown_url_(cloud::redact_database_url(url_)),
      config_(std::move(config)),
      main_thread_(main_thread),
      options_(options),
      outbox_(outbox ? std::move(outbox) : std::make_shared<cloud::Outbox>("")),
      player_(pg::login_user(url_)) {
  // What an earlier launch could not deliver goes first, as it was sealed.
  std::size_t unreadable = 0;
  std::vector<std::string> dropped;
  // Entries are looked up by the redacted address, the same string sync_outbox_locked stores with
  // them. Both places have to use the same form, or a later launch would not find its own reports.
  for (auto& entry : outbox_->waiting(cloud::Outbox::kGames, shown_url_)) {
    if (auto change = decode_entry(entry.body, entry.blob)) {
      // The entry keeps its old key. Its earlier sending may have been committed without the
      // answer arriving, and the key is how the server recognises it.
      sealed_.push_back({entry.key, std::move(*change)});
    } else {
      ++unreadable;
      dropped.push_back(entry.key);
    }
  }
  outbox_->acknowledge(dropped);
  if (unreadable > 0)
    engine::log_error("Games service: " + std::to_string(unreadable) +
                      " unreadable reports in the outbox were dropped");
  if (!sealed_.empty())
    engine::log_info("Games service: " + std::to_string(sealed_.size()) +
                     " achievement and score changes from an earlier launch wait in the outbox "
                     "and are sent when " +
                     shown_url_ + " answers");
  // Started last, with every member set and sealed_ filled. Up to here no other thread exists,
  // which is why the constructor takes no lock.
  worker_ = std::thread([this] { run(); });
}

PostgresGamesService::~PostgresGamesService() {
  {
    // Set under the mutex so that the worker cannot test its wait condition, miss the change and
    // then sleep through the notification.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // A statement under way gets no longer than the flush does.
  stop_at_ = (Clock::now() + options_.flush_deadline).time_since_epoch().count();
  wake_.notify_all();
  // run() makes its last attempt to deliver before it returns, so closing blocks here for that
  // long. Members the worker uses must not go before this join.
  worker_.join();
}

// Each turn waits for work, brings the outbox up to date, connects if needed, writes what is
// sealed and reads the copy again. The locals below belong to this thread and need no lock; the
// session is used with mutex_ released, so callers don't wait for the network.
void PostgresGamesService::run() {
  std::unique_ptr<pg::Session> session;
  std::string reason;  // why the server cannot be reached, for the lines
  // Doubles after each failed connection up to longest_retry and starts over on success. With 50
  // ms and 5000 ms the pauses run 50, 100, 200 and so on to 3200, then stay at 5000.
  auto retry_pause = options_.first_retry;
  auto retry_at = Clock::now();
  auto read_at = Clock::now();
  // Not reset anywhere, so refused changes are logged once in the service's life, however many
  // batches are refused.
  bool refused_logged = false;

  // Drops the session and marks the outage. exchange() gives the old value of failing_, so only
  // the first failure of an outage is logged, and waking settled_ lets flush() give up at once
  // instead of sitting out its deadline.
  const auto lose = [&](const std::string& why) {
    session.reset();
    reason = why;
    bool first = false;
    {
      std::lock_guard lock(mutex_);
      connected_ = false;
      first = !std::exchange(failing_, true);
      settled_.notify_all();
    }
    // Logged outside the lock: a log sink may take locks of its own.
    if (first)
      engine::log_error("Games service on " + shown_url_ + ": " + why +
                        "; reports wait and are sent when it answers again");
  };
  // The connection counts once the server has answered who is logged in; an error there goes to
  // lose() like a failed connect. The recovery line depends on failing_ having been set, so a
  // first connection without trouble logs nothing.
  const auto connect = [&](int seconds) {
    std::string error;
    bool unreachable = false;
    session = open_games_session(url_, error, unreachable, seconds);
    if (session) {
      session->set_statement_limit(options_.statement_limit);
      session->watch_stop(&stop_at_);
      auto who = session->exec("SELECT current_user");
      if (who.ok()) {
        bool recovered = false;
        {
          std::lock_guard lock(mutex_);
          player_ = who.text(0, 0);
          connected_ = true;
          recovered = std::exchange(failing_, false);
        }
        if (recovered)
          engine::log_info("Games service on " + shown_url_ +
                           " answers again; the reports kept meanwhile are sent");
        return true;
      }
      error = who.error;
    }
    lose("cannot reach the server: " + error);
    return false;
  };
  // Writes the first `count` sealed entries, each under its key: true when
  // they are settled (stored, or refused by the server and dropped with a
  // line), false when the connection went.
  const auto write = [&](const std::vector<Sealed>& entries) {
    // Decides the fate of the whole batch. A lost connection returns false and the entries stay
    // sealed for the next session. A refusal on a live connection rolls everything back and
    // returns true, so the caller removes the entries: with five sent and the third refused, all
    // five are dropped. Kept, they would be sent again ahead of every later report.
    const auto failed = [&](pg::Result& result) {
      if (result.lost || session->broken()) {
        lose("lost the server: " + result.error);
        return false;
      }
      session->exec("ROLLBACK");
      if (!refused_logged) {
        refused_logged = true;
        engine::log_error("Games service on " + shown_url_ + ": the server refused " +
                          std::to_string(entries.size()) +
                          " achievement and score changes, which are dropped: " + result.error);
      }
      return true;
    };
    auto begin = session->exec("BEGIN");
    if (!begin.ok()) return failed(begin);
    for (const auto& [key, taken] : entries) {
      for (const auto& [id, change] : taken.steps) {
        // Parameters go as text and are cast in the statement. With cap 10, add 3 and at_least 0,
        // a stored 8 becomes greatest(8, least(10, greatest(11, 0))) = 10 and unlocks; without a
        // row the insert stores 3, still locked.
        auto done = session->exec(
            kStepsSql, {id, std::to_string(change.cap), std::to_string(change.add),
                        std::to_string(change.at_least), std::to_string(change.time_ms), key});
        if (!done.ok()) return failed(done);
      }
      for (const auto& [leaderboard, change] : taken.scores) {
        const ScoreAttachment* a = change.attachment.get();
        // Without an attachment, build, digest and replay are all NULL, and the NULL replay makes
        // the status 'unverified'. A replay makes it 'pending', for the operator's check.
        auto done = session->exec(
            kScoreSql,
            {leaderboard, std::to_string(change.score), std::to_string(change.time_ms),
             a ? pg::Param(a->build) : std::nullopt, a ? pg::Param(a->replay_digest) : std::nullopt,
             a ? pg::Param(pg::bytea_param(a->replay)) : std::nullopt, key});
        if (!done.ok()) return failed(done);
      }
    }
    // If the connection goes during COMMIT, nobody here knows whether it took effect. The batch is
    // then sent again under the same keys, and kStepsSql adds nothing for a key already stored.
    auto commit = session->exec("COMMIT");
    if (!commit.ok()) return failed(commit);
    return true;
  };
  // Reads this player's achievements and the top rows into the copy.
  const auto read = [&] {
    // Filled without the lock and moved into place at the end, so a caller sees either the old
    // copy or the complete new one. Each early return leaves the old copy standing.
    Copy fresh;
    auto rows = session->exec(
        "SELECT id, steps, unlocked, round(extract(epoch FROM unlocked_at) * 1000)::bigint"
        " FROM korvan_achievements WHERE player = current_user");
    if (!rows.ok()) {
      // lose() resets the session, so after a false result the caller can tell a lost connection
      // (no session) from a refused statement (session still there).
      if (rows.lost || session->broken()) lose("lost the server: " + rows.error);
      return false;
    }
    for (int r = 0; r < rows.rows(); ++r) {
      // A boolean arrives as the text "t" or "f". A NULL time leaves unlocked_at_ms empty instead
      // of turning into 1970.
      folding::Progress progress{rows.integer(r, 1), rows.text(r, 2) == "t", std::nullopt};
      if (!rows.is_null(r, 3)) progress.unlocked_at_ms = rows.integer(r, 3);
      fresh.progress.insert_or_assign(rows.text(r, 0), progress);
    }
    for (const auto& board : config_.leaderboards) {
      pg::Result result;
      if (!read_top(*session, board.id, options_.top_rows, fresh.scores, result)) {
        if (result.lost || session->broken()) lose("lost the server: " + result.error);
        return false;
      }
    }
    std::lock_guard lock(mutex_);
    copy_ = std::move(fresh);
    // The copy has to be in place first, since settle_held_locked compares against it. Later reads
    // skip this, because queue_steps by then judges unlocks itself.
    if (!std::exchange(copy_read_, true)) settle_held_locked();
    return true;
  };

  while (true) {
    {
      std::unique_lock lock(mutex_);
      // With a session, waiting changes wake the worker at once. Without one they must not:
      // queued_ and sealed_ stay filled through an outage, so testing them would make the wait
      // return at once, over and over. dirty_ is emptied on every turn and can be tested in both
      // cases.
      if (session)
        wake_.wait_until(lock, read_at, [&] {
          return stopping_ || refresh_asked_ || !queued_.empty() || !sealed_.empty() ||
                 !dirty_.empty();
        });
      else
        wake_.wait_until(lock, retry_at, [&] { return stopping_ || !dirty_.empty(); });
      // A report reaches the outbox file whether or not the server answers.
      sync_outbox_locked();
      if (stopping_) break;
    }
    if (!session) {
      // A new report can end the wait early so that it reaches the outbox; the next connection
      // attempt still keeps to its time.
      if (Clock::now() < retry_at) continue;
      if (!connect(3)) {
        retry_at = Clock::now() + retry_pause;
        retry_pause = std::min(retry_pause * 2, options_.longest_retry);
        continue;
      }
      retry_pause = options_.first_retry;
      // Makes the read due right away, since other sessions may have changed the server during the
      // outage.
      read_at = Clock::now();
    }
    bool wrote = false;
    std::vector<Sealed> sending;
    {
      std::lock_guard lock(mutex_);
      // Nothing is sent before the first read. Otherwise an unlock reported early could already be
      // in the copy when it is read, settle_held_locked would take it for an old one, and the
      // player would get no notice.
      if ((!queued_.empty() || !sealed_.empty()) && copy_read_) {
        seal_locked();
        // A copy, so that write() can run without the lock. The originals stay in sealed_, where
        // pending_locked still finds them, and the progress shown does not drop back while the
        // batch is on its way.
        sending = sealed_;
        wrote = true;
      }
    }
    if (wrote) {
      const bool settled = write(sending);
      std::vector<std::string> keys;
      {
        std::lock_guard lock(mutex_);
        if (!settled) continue;  // sent again, under the same keys, once reconnected
        // What was written shows in the copy at once, not only at the next
        // read. A score waits for its check: it shows once the copy reads it
        // verified.
        for (const auto& entry : sending) {
          keys.push_back(entry.key);
          // Applying to the copy and erasing from sealed_ happen under one lock. In between, a
          // caller would count the same steps twice: 3 added to a stored 5 would show as 11
          // instead of 8.
          for (const auto& [id, change] : entry.change.steps) change.apply(copy_.progress[id]);
        }
        // The sent entries are still the first ones: this thread alone changes sealed_,
        // seal_locked appends at the end, and reports made meanwhile went into queued_.
        sealed_.erase(sealed_.begin(),
                      sealed_.begin() + static_cast<std::ptrdiff_t>(sending.size()));
        ++writes_done_;
      }
      // Comes after the server has settled the batch. If the process ends between COMMIT and this
      // call, the next launch finds the entries in the outbox and sends them again under their old
      // keys.
      outbox_->acknowledge(keys);
    }
    bool ask = false;
    {
      std::lock_guard lock(mutex_);
      // Cleared before the read starts, so a flush() that asks while the read is running gets
      // another one.
      ask = std::exchange(refresh_asked_, false);
    }
    if (!session) continue;
    // A batch is followed by a read at once. It replaces what was applied to the copy by guesswork
    // with what the server holds, which also takes back changes that were refused.
    if (wrote || ask || Clock::now() >= read_at) {
      std::uint64_t writes = 0;
      {
        std::lock_guard lock(mutex_);
        // Counts the writes this read is sure to cover. After a fourth write, read_after_write_ is
        // still 3 and writes_done_ is 4, so flush() waits for one more read.
        writes = writes_done_;
      }
      if (read()) {
        std::lock_guard lock(mutex_);
        ++reads_done_;
        read_after_write_ = writes;
        settled_.notify_all();
      } else if (session) {
        // Refused on a live connection: the waiting notices cannot be told
        // from what the server held, and the writes must not wait on it.
        std::lock_guard lock(mutex_);
        if (!std::exchange(copy_read_, true)) held_.clear();
      }
      // Counted from the end of the read and set after a refused one too, so a server that keeps
      // refusing is asked at the normal interval and not in a tight loop.
      read_at = Clock::now() + options_.refresh_every;
    }
  }

  // The quit: what waits gets until the deadline to reach the server.
  std::vector<Sealed> sending;
  {
    std::lock_guard lock(mutex_);
    // Seals whether or not the copy was ever read: this is the last chance to send, and delivery
    // no longer waits for the unlock notices.
    seal_locked();
    sending = sealed_;
  }
  if (sending.empty()) return;
  // The shortest wait libpq allows for a connection.
  if (!session && Clock::now().time_since_epoch().count() < stop_at_.load()) connect(2);
  if (session && write(sending) && session) {
    std::vector<std::string> keys;
    keys.reserve(sending.size());
    for (const auto& entry : sending) keys.push_back(entry.key);
    outbox_->acknowledge(keys);
    std::lock_guard lock(mutex_);
    sealed_.clear();
    return;
  }
  std::size_t left = 0;
  for (const auto& entry : sending) left += entry.change.size();
  const std::string why = reason.empty() ? "no answer in time" : reason;
  // An outbox without a file ends with the process, so its changes are lost and that is an error.
  // With a file, the constructor of the next launch on the same address picks them up.
  if (outbox_->file().empty())
    engine::log_error("Games service on " + shown_url_ + ": " + std::to_string(left) +
                      " achievement and score changes could not be stored before closing and "
                      "are lost (" +
                      why + ")");
  else
    engine::log_info("Games service on " + shown_url_ + ": " + std::to_string(left) +
                     " achievement and score changes wait in the outbox and will be sent when "
                     "the server answers (" +
                     why + ")");
}

// Oldest first, with queued_ last, the order in which the server will get them. The pointers lead
// into sealed_ and queued_, so they hold only while the caller keeps mutex_.
std::vector<const Changes*> PostgresGamesService::pending_locked() const {
  std::vector<const Changes*> pending;
  pending.reserve(sealed_.size() + 1);
  for (const auto& entry : sealed_) pending.push_back(&entry.change);
  pending.push_back(&queued_);
  return pending;
}

// `item` is "a:" or "s:" and the id, so an achievement and a leaderboard of the same name get
// separate keys. The first report opens a key and later ones are folded under it until seal_locked
// closes it; dirty_ notes that the outbox is behind.
void PostgresGamesService::mark_open_locked(const std::string& item) {
  if (open_keys_.find(item) == open_keys_.end()) open_keys_.emplace(item, cloud::Outbox::new_key());
  dirty_.insert(item);
}

void PostgresGamesService::sync_outbox_locked() {
  for (const auto& item : dirty_) {
    // Cuts off the two-character "a:" or "s:" prefix, whose first letter picks the map to search.
    const std::string id = item.substr(2);
    Changes one;
    std::string bytes;
    if (item[0] == 'a') {
      const auto found = queued_.steps.find(id);
      if (found == queued_.steps.end()) continue;
      one.steps.emplace(id, found->second);
    } else {
      const auto found = queued_.scores.find(id);
      if (found == queued_.scores.end()) continue;
      one.scores.emplace(id, found->second);
      if (found->second.attachment)
        bytes.assign(found->second.attachment->replay.begin(),
                     found->second.attachment->replay.end());
    }
    // Carries the whole folded change, not just what the latest report added, under the key it
    // will be sent with. After increments of 2 and 3 the entry holds both.
    outbox_->put({open_keys_.at(item), shown_url_, std::string(cloud::Outbox::kGames),
                  encode_entry(one), std::move(bytes), now_ms()});
  }
  dirty_.clear();
}

void PostgresGamesService::seal_locked() {
  // Must come first, because it looks up both queued_ and open_keys_, which are emptied below.
  sync_outbox_locked();
  for (const auto& [id, change] : queued_.steps) {
    Changes one;
    one.steps.emplace(id, change);
    // One entry per achievement or leaderboard, matching its outbox entry key for key. at() throws
    // if a queued id has no key, so whoever folds into queued_ has to call mark_open_locked under
    // the same lock.
    sealed_.push_back({open_keys_.at("a:" + id), std::move(one)});
  }
  for (const auto& [id, change] : queued_.scores) {
    Changes one;
    one.scores.emplace(id, change);
    sealed_.push_back({open_keys_.at("s:" + id), std::move(one)});
  }
  queued_ = {};
  // The next report of the same id needs a new key. If 2 steps were written under a key and 3 more
  // followed under it, the server would take the 3 for a repeat and skip them.
  open_keys_.clear();
}

// Returns false at once during an outage and as soon as one begins. Success means that nothing is
// waiting and that a read has followed the last write; if that holds already, it doesn't wait for
// the refresh it asks for. Changes the server refused no longer count as waiting.
bool PostgresGamesService::flush(std::chrono::milliseconds deadline) {
  std::unique_lock lock(mutex_);
  if (failing_) return false;
  refresh_asked_ = true;
  wake_.notify_all();
  return settled_.wait_for(lock, deadline, [&] {
    return failing_ || (queued_.empty() && sealed_.empty() && reads_done_ > 0 &&
                        read_after_write_ == writes_done_);
  }) && !failing_;
}

bool PostgresGamesService::is_connected() const {
  std::lock_guard lock(mutex_);
  return connected_;
}

std::size_t PostgresGamesService::waiting() const {
  std::lock_guard lock(mutex_);
  // Counts folded changes, not calls: ten increments of one achievement are one while they are
  // queued, and a further one made after sealing is a second.
  std::size_t n = queued_.size();
  for (const auto& entry : sealed_) n += entry.change.size();
  return n;
}

void PostgresGamesService::activate(const ClientConfig&) {}

// Succeeds without asking the server, as the login is part of the URL. A game can sign in during
// an outage and its reports wait.
void PostgresGamesService::authenticate(Completion done) {
  signed_in_ = true;
  finish(std::move(done), true);
}

void PostgresGamesService::finish(Completion done, bool ok) {
  // Posted instead of called, so `done` does not run inside the caller's own report. Its result
  // says whether the report was accepted, not whether it was stored.
  if (done) main_thread_.post([done = std::move(done), ok] { done(ok); });
}

// For scores: only they are given a key here. A step change passed in would be queued without one,
// and seal_locked would throw on it; steps go through queue_steps.
void PostgresGamesService::queue(const Changes& change) {
  {
    std::lock_guard lock(mutex_);
    queued_.then(change);
    for (const auto& [id, score] : change.scores) mark_open_locked("s:" + id);
  }
  wake_.notify_all();
}

void PostgresGamesService::queue_steps(const AchievementConfig& achievement, StepChange change) {
  // An achievement that isn't incremental counts as a single step, so any progress that reaches 1
  // unlocks it.
  change.cap = achievement.kind == AchievementKind::Incremental ? achievement.steps_to_unlock : 1;
  change.time_ms = now_ms();
  {
    std::lock_guard lock(mutex_);
    // Before the first read nobody knows whether the server already has this achievement unlocked,
    // so it is noted once and judged in settle_held_locked. held_ keeps a pointer, so the
    // achievement has to outlive that wait.
    if (!copy_read_) {
      if (std::find(held_.begin(), held_.end(), &achievement) == held_.end())
        held_.push_back(&achievement);
    } else {
      // Taken before the change is folded into queued_, which progress_locked includes. With 9 of
      // 10 steps shown, adding 1 goes from locked to unlocked and gives a notice; the next
      // increment starts out unlocked and gives none.
      folding::Progress progress = progress_locked(achievement.id);
      const bool was_unlocked = progress.unlocked;
      change.apply(progress);
      if (!was_unlocked && progress.unlocked) notice_locked(achievement, change.time_ms);
    }
    Changes changes;
    changes.steps.emplace(achievement.id, change);
    queued_.then(changes);
    mark_open_locked("a:" + achievement.id);
  }
  wake_.notify_all();
}

folding::Progress PostgresGamesService::progress_locked(std::string_view id) const {
  // The copy, with what is on its way to the server on top.
  return folding::progress_of(id, copy_.progress, pending_locked());
}

void PostgresGamesService::settle_held_locked() {
  for (const AchievementConfig* achievement : held_) {
    // `before` is the server's state alone, `after` has this session's waiting changes on top. An
    // achievement unlocked in an earlier session is true in both and stays silent.
    const folding::Progress before = folding::progress_of(achievement->id, copy_.progress, {});
    const folding::Progress after = progress_locked(achievement->id);
    if (!before.unlocked && after.unlocked)
      notice_locked(*achievement, after.unlocked_at_ms.value_or(now_ms()));
  }
  held_.clear();
}

void PostgresGamesService::notice_locked(const AchievementConfig& achievement,
                                         std::int64_t time_ms) {
  // insert() reports false for an id already there, which limits each achievement to one notice in
  // the service's life, even if a later read shows it locked again.
  if (!noticed_.insert(achievement.id).second) return;
  AchievementView view = folding::unlocked_view(achievement, time_ms);
  // Runs later from the main queue, when the service may be gone. The weak pointer expires
  // together with alive_, and `this` is not touched after that.
  main_thread_.post([alive = std::weak_ptr<const bool>(alive_), this, view = std::move(view)] {
    if (alive.lock()) notify_unlocked(view);
  });
}

void PostgresGamesService::take(const folding::StepReport& report, Completion done) {
  // A report may carry no change, whether it was turned down or asks for nothing; it is then just
  // completed with its own verdict. Where there is a change, `achievement` must be set too.
  if (report.change) queue_steps(*report.achievement, *report.change);
  finish(std::move(done), report.ok);
}

void PostgresGamesService::report_progress(std::string_view id, double percent, Completion done) {
  take(folding::progress_report(config_, id, percent), std::move(done));
}

void PostgresGamesService::increment(std::string_view id, std::int32_t steps, Completion done) {
  take(folding::increment_report(config_, id, steps), std::move(done));
}

void PostgresGamesService::set_steps_at_least(std::string_view id, std::int32_t steps,
                                              Completion done) {
  take(folding::steps_at_least_report(config_, id, steps), std::move(done));
}

void PostgresGamesService::report_score(std::int64_t score, std::string_view leaderboard_id,
                                        Completion done) {
  // An empty attachment has all three fields empty, which the function below stores as a null
  // pointer: a score without a replay.
  report_score_with_replay(score, leaderboard_id, {}, std::move(done));
}

void PostgresGamesService::report_score_with_replay(std::int64_t score,
                                                    std::string_view leaderboard_id,
                                                    const ScoreAttachment& attachment,
                                                    Completion done) {
  if (!config_.find_leaderboard(leaderboard_id)) {
    engine::log_error("report_score: unknown leaderboard id \"" + std::string(leaderboard_id) +
                      "\"");
    return finish(std::move(done), false);
  }
  // One filled field is enough to count as attached. The attachment is copied once into shared
  // memory, so the copies of the change in queued_, sealed_ and the batch being sent share the
  // replay bytes.
  const bool attached =
      !attachment.replay.empty() || !attachment.build.empty() || !attachment.replay_digest.empty();
  Changes change;
  change.scores.emplace(
      std::string(leaderboard_id),
      folding::ScoreChange{
          score, now_ms(),
          attached ? std::make_shared<const ScoreAttachment>(attachment) : nullptr});
  queue(change);
  finish(std::move(done), true);
}

void PostgresGamesService::show_achievements_ui() {
  // Just notes the wish; take_screen_request hands it out once and clears it. A second request
  // before that replaces the first. The worker doesn't touch this field, so it needs no lock.
  screen_request_ = Screen::Achievements;
}

void PostgresGamesService::show_leaderboard_ui() {
  screen_request_ = Screen::Leaderboard;
}

std::optional<Screen> PostgresGamesService::take_screen_request() {
  return std::exchange(screen_request_, std::nullopt);
}

std::string PostgresGamesService::local_user_name() const {
  // Locked because the worker replaces player_ on connecting. The name can therefore change from
  // the URL's login to the role the server reports.
  std::lock_guard lock(mutex_);
  return player_.empty() ? std::string("Guest") : player_;
}

std::vector<AchievementView> PostgresGamesService::achievements() const {
  std::lock_guard lock(mutex_);
  return folding::achievement_views(config_, copy_.progress, pending_locked());
}

std::vector<LeaderboardRow> PostgresGamesService::leaderboard(std::string_view id) const {
  // The server's verified rows as last read (already in order); this
  // player's reports waiting for the server or for their check are not
  // among them.
  std::vector<folding::ScoreRow> board;
  {
    std::lock_guard lock(mutex_);
    for (const auto& row : copy_.scores)
      if (row.leaderboard == id) board.push_back(row);
  }
  // All rows get the status Verified, which holds because kTopSql selects no others. The ranking
  // works on a private copy, after the lock is released.
  return folding::ranked(std::move(board), ScoreStatus::Verified);
}

// ---- set-up and the operator's reads ----

std::optional<std::string> init_games_roles(const std::string& url, const std::string& game_role,
                                            const std::string& operator_role) {
  std::string error;
  bool unreachable = false;
  auto session = open_games_session(url, error, unreachable);
  if (!session)
    return unreachable ? "cannot reach the database server " + cloud::redact_database_url(url) +
                             ": " + error
                       : error;
  const std::vector<std::pair<std::string, std::vector<pg::Param>>> steps = {
      {"SELECT format('GRANT SELECT ON korvan_games_schema TO %I, %I', $1::text, $2::text)",
       {game_role, operator_role}},
      // No DELETE: a player's progress only ever grows.
      {"SELECT format('GRANT SELECT, INSERT, UPDATE ON korvan_achievements TO %I', $1::text)",
       {game_role}},
      // The leaderboard is read only: the operator's check writes it. A
      // player adds submissions and reads its own.
      {"SELECT format('REVOKE INSERT, UPDATE, DELETE ON korvan_scores FROM %I', $1::text)",
       {game_role}},
      {"SELECT format('GRANT SELECT ON korvan_scores TO %I', $1::text)", {game_role}},
      {"SELECT format('GRANT SELECT, INSERT ON korvan_score_submissions TO %I', $1::text)",
       {game_role}},
      {"SELECT format('GRANT USAGE ON SEQUENCE korvan_score_submissions_id_seq TO %I, %I',"
       " $1::text, $2::text)",
       {game_role, operator_role}},
      {"SELECT format('GRANT INSERT ON korvan_analytics TO %I', $1::text)", {game_role}},
      // The keys of the reports a player's game has had applied.
      {"SELECT format('GRANT SELECT, INSERT ON korvan_report_keys TO %I', $1::text)", {game_role}},
      {"SELECT format('GRANT ALL ON korvan_report_keys TO %I', $1::text)", {operator_role}},
      {"SELECT 'ALTER TABLE korvan_report_keys ENABLE ROW LEVEL SECURITY'", {}},
      {"SELECT 'DROP POLICY IF EXISTS korvan_own ON korvan_report_keys'", {}},
      {"SELECT 'DROP POLICY IF EXISTS korvan_operator ON korvan_report_keys'", {}},
      {"SELECT format('CREATE POLICY korvan_own ON korvan_report_keys FOR ALL TO %I"
       " USING (player = current_user) WITH CHECK (player = current_user)', $1::text)",
       {game_role}},
      {"SELECT format('GRANT ALL ON korvan_achievements, korvan_scores, korvan_score_submissions,"
       " korvan_analytics TO %I', $1::text)",
       {operator_role}},
      {"SELECT 'ALTER TABLE korvan_achievements ENABLE ROW LEVEL SECURITY'", {}},
      {"SELECT 'ALTER TABLE korvan_scores ENABLE ROW LEVEL SECURITY'", {}},
      {"SELECT 'ALTER TABLE korvan_analytics ENABLE ROW LEVEL SECURITY'", {}},
      {"SELECT 'ALTER TABLE korvan_score_submissions ENABLE ROW LEVEL SECURITY'", {}},
      {"SELECT 'DROP POLICY IF EXISTS korvan_own_read ON korvan_score_submissions'", {}},
      {"SELECT 'DROP POLICY IF EXISTS korvan_own_new ON korvan_score_submissions'", {}},
      {"SELECT 'DROP POLICY IF EXISTS korvan_operator ON korvan_score_submissions'", {}},
      {"SELECT 'DROP POLICY IF EXISTS korvan_own ON korvan_achievements'", {}},
      {"SELECT 'DROP POLICY IF EXISTS korvan_operator ON korvan_achievements'", {}},
      {"SELECT 'DROP POLICY IF EXISTS korvan_read ON korvan_scores'", {}},
      {"SELECT 'DROP POLICY IF EXISTS korvan_own_new ON korvan_scores'", {}},
      {"SELECT 'DROP POLICY IF EXISTS korvan_own_better ON korvan_scores'", {}},
      {"SELECT 'DROP POLICY IF EXISTS korvan_operator ON korvan_scores'", {}},
      {"SELECT 'DROP POLICY IF EXISTS korvan_own ON korvan_analytics'", {}},
      {"SELECT 'DROP POLICY IF EXISTS korvan_operator ON korvan_analytics'", {}},
      {"SELECT format('CREATE POLICY korvan_own ON korvan_achievements FOR ALL TO %I"
       " USING (player = current_user) WITH CHECK (player = current_user)', $1::text)",
       {game_role}},
      {"SELECT format('CREATE POLICY korvan_read ON korvan_scores FOR SELECT TO %I USING (true)',"
       " $1::text)",
       {game_role}},
      // A player's own submissions only, and never a verdict on its replay.
      {"SELECT format('CREATE POLICY korvan_own_read ON korvan_score_submissions FOR SELECT"
       " TO %I USING (player = current_user)', $1::text)",
       {game_role}},
      {"SELECT format('CREATE POLICY korvan_own_new ON korvan_score_submissions FOR INSERT"
       " TO %I WITH CHECK (player = current_user AND status IN (''unverified'', ''pending'')"
       " AND checked_at IS NULL AND verdict IS NULL)', $1::text)",
       {game_role}},
      {"SELECT format('CREATE POLICY korvan_own ON korvan_analytics FOR INSERT TO %I"
       " WITH CHECK (role = current_user)', $1::text)",
       {game_role}},
  };
  // Stops at the first failure, so the steps after it are not tried.
  for (const auto& [pattern, params] : steps)
    if (auto e = pg::run_built(*session, pattern, params)) return "cannot set up the roles: " + *e;
  // With row level security on, a grant alone shows the operator no rows; it needs a policy that
  // lets everything through. The list matches the five tables enabled above, and each needs its
  // DROP POLICY korvan_operator there, or a second run fails here.
  for (const char* table : {"korvan_achievements", "korvan_scores", "korvan_score_submissions",
                            "korvan_analytics", "korvan_report_keys"}) {
    const std::string pattern = std::string("SELECT format('CREATE POLICY korvan_operator ON ") +
                                table + " FOR ALL TO %I USING (true) WITH CHECK (true)', $1::text)";
    if (auto e = pg::run_built(*session, pattern, {operator_role}))
      return "cannot set up the roles: " + *e;
  }
  return std::nullopt;
}

std::optional<std::string> add_player_role(const std::string& url, const std::string& player,
                                           const std::string& password,
                                           const std::string& game_role) {
  std::string error;
  auto session = pg::Session::open(url, error);
  if (!session)
    return "cannot reach the database server " + cloud::redact_database_url(url) + ": " + error;
  // Without the group role the new login would have no rights to inherit, so this is checked
  // before anything is created.
  auto group = session->exec("SELECT 1 FROM pg_roles WHERE rolname = $1", {game_role});
  if (!group.ok()) return group.error;
  if (group.rows() == 0)
    return "there is no role " + game_role + " on the server (run init-server first)";
  // An existing role is only ever a player already: never another role
  // (the operator's, the owner's) whose password this would change.
  auto exists = session->exec(
      "SELECT pg_has_role(r.oid, g.oid, 'MEMBER') AND NOT (r.rolsuper OR r.rolcreaterole OR"
      " r.rolbypassrls) FROM pg_roles r, pg_roles g WHERE r.rolname = $1 AND g.rolname = $2",
      {player, game_role});
  if (!exists.ok()) return exists.error;
  // No row means the name is free. PostgreSQL counts a role as a member of itself, so the group's
  // own name needs the extra comparison, and it counts superusers as members of every role, which
  // is why the query rules them out.
  if (exists.rows() > 0 && (exists.text(0, 0) != "t" || player == game_role))
    return "the role " + player + " exists and is not a player of " + game_role +
           "; choose another name";
  if (exists.rows() == 0)
    if (auto e =
            pg::run_built(*session, "SELECT format('CREATE ROLE %I LOGIN', $1::text)", {player}))
      return e;
  // An empty password leaves the role as it is: an existing player keeps the old one, a new role
  // has none. %L quotes the password as a literal.
  if (!password.empty())
    if (auto e = pg::run_built(*session,
                               "SELECT format('ALTER ROLE %I PASSWORD %L', $1::text,"
                               " $2::text)",
                               {player, password}))
      return e;
  // Run for existing players as well; granting a membership that is already there does no more
  // than draw a notice.
  return pg::run_built(*session, "SELECT format('GRANT %I TO %I', $1::text, $2::text)",
                       {game_role, player});
}

std::optional<std::vector<LeaderboardTop>> read_server_top(const std::string& url, int limit,
                                                           std::string& error, bool& unreachable) {
  // This also brings the games tables up to date, so even a read of the top rows may change the
  // schema and needs a login that is allowed to.
  auto session = open_games_session(url, error, unreachable);
  if (!session) {
    if (unreachable)
      error = "cannot reach the database server " + cloud::redact_database_url(url) + ": " + error;
    return std::nullopt;
  }
  // The names come from the stored scores, not from a configuration: a leaderboard no longer
  // configured is listed, and one without a verified score is left out.
  auto boards = session->exec(
      "SELECT DISTINCT leaderboard FROM korvan_scores WHERE status = 'verified' ORDER BY 1");
  if (!boards.ok()) {
    error = boards.error;
    return std::nullopt;
  }
  std::vector<LeaderboardTop> tops;
  for (int b = 0; b < boards.rows(); ++b) {
    std::vector<folding::ScoreRow> rows;
    pg::Result result;
    if (!read_top(*session, boards.text(b, 0), limit, rows, result)) {
      // One failed leaderboard gives up the whole result, so the caller doesn't take a partial
      // list for a complete one.
      error = result.error;
      return std::nullopt;
    }
    tops.push_back({boards.text(b, 0), folding::ranked(std::move(rows), ScoreStatus::Verified)});
  }
  return tops;
}

}  // namespace services::games
