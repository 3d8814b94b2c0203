#include "services/cloud/postgres_database_backend.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/core/log.h"
#include "services/cloud/database_url.h"
#include "services/cloud/pg_session.h"

namespace services::cloud {

namespace {

// Each entry brings the schema from the version before it to its own
// (entry 0 makes version 1). Never edit a released entry; add one.
const std::vector<std::vector<const char*>> kMigrations = {
    {
        "CREATE TABLE korvan_nodes (path text[] PRIMARY KEY, kind smallint NOT NULL,"
        " value text NOT NULL)",
        // Every read but the root's names its first key.
        "CREATE INDEX korvan_nodes_first_key ON korvan_nodes ((path[1]))",
        // Announces every change on the channel the backend LISTENs to.
        "CREATE FUNCTION korvan_nodes_changed() RETURNS trigger LANGUAGE plpgsql AS"
        " $$ BEGIN PERFORM pg_notify('korvan_nodes', ''); RETURN NULL; END $$",
        "CREATE TRIGGER korvan_nodes_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE"
        " ON korvan_nodes FOR EACH STATEMENT EXECUTE FUNCTION korvan_nodes_changed()",
    },
    {
        // Each write a game sends carries a key of its own, applied once: a
        // write sent again after its acknowledgement was lost changes nothing.
        "CREATE TABLE IF NOT EXISTS korvan_write_keys (role text NOT NULL DEFAULT current_user,"
        " key text NOT NULL, applied_at timestamptz NOT NULL DEFAULT now(),"
        " PRIMARY KEY (role, key))",
        // What changed, by first key: announced with the key (so a listener
        // reads again only the nodes under it) and counted in
        // korvan_node_versions, which a game behind a transaction pooler,
        // where LISTEN does not work, asks instead. "" stands for the root
        // and for a TRUNCATE: everything.
        "CREATE SEQUENCE IF NOT EXISTS korvan_node_change_seq",
        "CREATE TABLE IF NOT EXISTS korvan_node_versions (first_key text PRIMARY KEY,"
        " version bigint NOT NULL)",
        "CREATE OR REPLACE FUNCTION korvan_node_changed(changed_key text) RETURNS void"
        " LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $$ BEGIN"
        " INSERT INTO korvan_node_versions VALUES (changed_key,"
        "  nextval('korvan_node_change_seq')) ON CONFLICT ON CONSTRAINT korvan_node_versions_pkey"
        "  DO UPDATE SET version = excluded.version;"
        " PERFORM pg_notify('korvan_nodes', changed_key); END $$",
        "CREATE OR REPLACE FUNCTION korvan_node_row_changed() RETURNS trigger LANGUAGE plpgsql AS"
        " $$ BEGIN"
        " IF TG_OP <> 'INSERT' THEN PERFORM korvan_node_changed(coalesce(OLD.path[1], '')); END IF;"
        " IF TG_OP <> 'DELETE' AND (TG_OP = 'INSERT' OR OLD.path[1] IS DISTINCT FROM NEW.path[1])"
        "  THEN PERFORM korvan_node_changed(coalesce(NEW.path[1], '')); END IF;"
        " RETURN NULL; END $$",
        "CREATE OR REPLACE FUNCTION korvan_nodes_truncated() RETURNS trigger LANGUAGE plpgsql AS"
        " $$ BEGIN PERFORM korvan_node_changed(''); RETURN NULL; END $$",
        "DROP TRIGGER IF EXISTS korvan_nodes_changed ON korvan_nodes",
        "CREATE TRIGGER korvan_node_row_changed AFTER INSERT OR UPDATE OR DELETE ON korvan_nodes"
        " FOR EACH ROW EXECUTE FUNCTION korvan_node_row_changed()",
        "CREATE TRIGGER korvan_nodes_truncated AFTER TRUNCATE ON korvan_nodes"
        " FOR EACH STATEMENT EXECUTE FUNCTION korvan_nodes_truncated()",
    },
};

// The statements this process has sent, for the benchmark of many games.
std::atomic<std::uint64_t> g_statements{0};

// A write as the outbox keeps it.
std::string encode_writes(const std::vector<Write>& writes) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& w : writes) {
    nlohmann::json one = {{"path", w.path}};
    if (w.value) {
      one["kind"] = Value::stored_kind_code(w.value->kind());
      one["value"] = w.value->kind() == Value::Kind::Text   ? w.value->as_text()
                     : w.value->kind() == Value::Kind::Bool ? (w.value->as_bool() ? "1" : "0")
                                                            : w.value->to_text();
    }
    list.push_back(std::move(one));
  }
  return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The text stored in the value column. It is read back by decode() using the kind column beside
// it, so the two must agree: a Bool is stored as "1" or "0", and decode() takes just "1" as true.
std::string encode(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Text:
      return value.as_text();
    case Value::Kind::Bool:
      return value.as_bool() ? "1" : "0";
    default:
      return value.to_text();  // decimal digits that read back exactly
  }
}

// The reverse of encode(), keyed by the number apply() stores from Value::stored_kind_code. An
// unknown kind or a number that cannot be parsed gives nullopt; read() then keeps the node in the
// tree but without a value, so one odd row does not fail the whole read.
std::optional<Value> decode(int kind, const std::string& text) {
  const auto parse = [&]<class N>(N& number) {
    return std::from_chars(text.data(), text.data() + text.size(), number).ec == std::errc();
  };
  switch (kind) {
    case 0:
      return Value::text(text);
    case 1: {
      std::int64_t n = 0;
      return parse(n) ? std::optional(Value::integer(n)) : std::nullopt;
    }
    case 2: {
      float n = 0;
      return parse(n) ? std::optional(Value::float32(n)) : std::nullopt;
    }
    case 3: {
      double n = 0;
      return parse(n) ? std::optional(Value::float64(n)) : std::nullopt;
    }
    case 4:
      return Value::boolean(text == "1");
    default:
      return std::nullopt;
  }
}

std::optional<std::vector<Write>> decode_writes(const std::string& body) {
  const auto list = nlohmann::json::parse(body, nullptr, false);
  if (!list.is_array()) return std::nullopt;
  std::vector<Write> writes;
  try {
    for (const auto& one : list) {
      Write w{one.at("path").get<Path>(), std::nullopt};
      if (one.contains("kind")) {
        w.value = decode(one.at("kind").get<int>(), one.at("value").get<std::string>());
        if (!w.value) return std::nullopt;
      }
      writes.push_back(std::move(w));
    }
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  return writes;
}

// A path as a text[] parameter: every key quoted, so no key is ever split
// or read as NULL.
std::optional<std::string> array_literal(const Path& path, std::size_t count) {
  // Writes the first `count` keys, which must not exceed the path's length; apply() uses shorter
  // counts to name a node's ancestors. The keys a and b"c become {"a","b\"c"}, and a count of 0
  // gives {}, the root.
  std::string out = "{";
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += ',';
    out += '"';
    for (const char c : path[i]) {
      // exec() passes parameters as C strings, which end at the first NUL, so such a key would be
      // cut short and name another node.
      if (c == '\0') return std::nullopt;
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

// libpq's message as one line.
std::string trimmed(const char* message) {
  // A run of newlines, tabs and following breaks becomes one space, and none is put at the start
  // or left at the end: "a\n\tb\n" gives "a b". A null message gives an empty string, which exec()
  // relies on to pick its fallback texts.
  std::string text;
  for (const char* c = message ? message : ""; *c; ++c) {
    if (*c == '\n' || *c == '\t') {
      if (!text.empty() && text.back() != ' ') text += ' ';
    } else {
      text += *c;
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A finished statement: its result, or the error and whether the
// connection went with it.
struct Result {
  // Owned here and released by the destructor, so text from PQgetvalue is valid only while this
  // object lives. It may be null when the statement failed, so callers check ok() before reading
  // rows.
  PGresult* result = nullptr;
  std::string error;
  bool lost = false;
  Result() = default;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result() {
    if (result) PQclear(result);
  }
  bool ok() const { return error.empty(); }
};

// When a statement on this thread stops waiting for the server: a stopped
// or hung server process answers nothing, not even an error, and must not
// hold the worker (or the quit) for ever. Set by the worker; other threads
// wait up to kDefaultLimit.
using Clock = std::chrono::steady_clock;
// Applies on threads that never set t_give_up_at, such as the caller of init_postgres_server, and
// counts from the moment the statement was sent.
constexpr auto kDefaultLimit = std::chrono::seconds(30);
// Pointers to atomics instead of plain times, so that a deadline moved by another thread takes
// effect in a wait already under way. run() points them at the backend's own members.
thread_local const std::atomic<Clock::rep>* t_give_up_at = nullptr;
thread_local const std::atomic<Clock::rep>* t_stop_at = nullptr;

std::unique_ptr<Result> exec(PGconn* conn, const char* sql,
                             const std::vector<std::string>& params = {}) {
  auto out = std::make_unique<Result>();
  g_statements.fetch_add(1, std::memory_order_relaxed);
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const auto& p : params) values.push_back(p.c_str());
  const auto lost = [&](std::string why) {
    out->error = std::move(why);
    if (out->error.empty()) out->error = "the connection failed";
    out->lost = true;
    return std::move(out);
  };
  if (PQsendQueryParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                        nullptr, 0) == 0) {
    out->error = trimmed(PQerrorMessage(conn));
    out->lost = PQstatus(conn) == CONNECTION_BAD;
    return out;
  }
  const auto fallback = Clock::now() + kDefaultLimit;
  const auto give_up = [&] {
    auto until = t_give_up_at ? Clock::time_point(Clock::duration(t_give_up_at->load())) : fallback;
    if (t_stop_at) until = std::min(until, Clock::time_point(Clock::duration(t_stop_at->load())));
    return Clock::now() >= until;
  };
  while (true) {
    while (PQisBusy(conn) != 0) {
      if (give_up()) return lost("the database server did not answer in time");
      pollfd ready{PQsocket(conn), POLLIN, 0};
      poll(&ready, 1, 50);
      if (PQconsumeInput(conn) == 0) return lost(trimmed(PQerrorMessage(conn)));
    }
    PGresult* result = PQgetResult(conn);
    if (!result) break;
    if (out->result)
      PQclear(result);
    else
      out->result = result;
  }
  const auto status = out->result ? PQresultStatus(out->result) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    out->error = trimmed(out->result ? PQresultErrorMessage(out->result) : PQerrorMessage(conn));
    if (out->error.empty()) out->error = trimmed(PQerrorMessage(conn));
    if (out->error.empty()) out->error = "the statement failed";
    const char* state = out->result ? PQresultErrorField(out->result, PG_DIAG_SQLSTATE) : nullptr;
    out->lost = PQstatus(conn) == CONNECTION_BAD || (state && pg::server_went(state));
  }
  return out;
}

// Replaces libpq's default of printing notices to stderr. CREATE TABLE IF NOT EXISTS and DROP
// POLICY IF EXISTS raise such notices in normal use.
void quiet(void*, const char*) {}

PGconn* open_connection(const std::string& url, std::string& error) {
  // Our defaults first; the address's own settings override them.
  const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* values[] = {"3", "korvan", url.c_str(), nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (!conn) {
    error = "out of memory";
    return nullptr;
  }
  if (PQstatus(conn) != CONNECTION_OK) {
    error = redact_connection_error(trimmed(PQerrorMessage(conn)), url);
    PQfinish(conn);
    return nullptr;
  }
  PQsetNoticeProcessor(conn, quiet, nullptr);
  return conn;
}

// Creates or migrates the schema. Skips everything (and so needs no right
// to create) when it is already current.
bool migrate(PGconn* conn, std::string& error, bool& lost) {
  // The stored version, or 0 when the table is absent or empty. to_regclass gives NULL for a
  // missing table where a plain SELECT would raise an error, and inside the transaction below such
  // an error would abort everything after it.
  const auto current = [&]() -> std::optional<int> {
    auto found = exec(conn, "SELECT to_regclass('korvan_schema') IS NOT NULL");
    if (!found->ok()) {
      error = found->error;
      lost = found->lost;
      return std::nullopt;
    }
    if (std::string(PQgetvalue(found->result, 0, 0)) != "t") return 0;
    auto version = exec(conn, "SELECT coalesce(max(version), 0) FROM korvan_schema");
    if (!version->ok()) {
      error = version->error;
      lost = version->lost;
      return std::nullopt;
    }
    return std::atoi(PQgetvalue(version->result, 0, 0));
  };
  auto version = current();
  if (!version) return false;
  const int newest = static_cast<int>(kMigrations.size());
  // An older program must not write to tables whose layout it does not know, so a newer schema is
  // refused. `lost` stays as it was, since the connection itself still works.
  if (*version > newest) {
    error = "the database's schema is version " + std::to_string(*version) +
            ", newer than this game knows (" + std::to_string(newest) + ")";
    return false;
  }
  if (*version == newest) return true;
  const auto step = [&](const char* sql) {
    auto done = exec(conn, sql);
    if (done->ok()) return true;
    error = "cannot set up the database's schema: " + done->error;
    lost = done->lost;
    return false;
  };
  // One migrating client at a time; the others find it done.
  if (!step("BEGIN") || !step("SELECT pg_advisory_xact_lock(4937301)") ||
      !step("CREATE TABLE IF NOT EXISTS korvan_schema (version integer NOT NULL)")) {
    exec(conn, "ROLLBACK");
    return false;
  }
  // Asked again because another client may have migrated while this one waited for the lock; the
  // answer from before BEGIN may be stale. The advisory lock is tied to the transaction, so COMMIT
  // or ROLLBACK releases it.
  version = current();
  if (!version) return false;
  // Entry v takes version v to v + 1. With one entry, a new database at version 0 runs entry 0 and
  // ends at 1, while one already at 1 runs nothing.
  for (int v = *version; v < newest; ++v)
    for (const char* sql : kMigrations[static_cast<std::size_t>(v)])
      if (!step(sql)) {
        exec(conn, "ROLLBACK");
        return false;
      }
  const std::string set_version =
      "INSERT INTO korvan_schema VALUES (" + std::to_string(newest) + ")";
  // The version row is replaced in the same transaction as the table changes. PostgreSQL rolls
  // back schema statements too, so a failure part way leaves neither half a schema nor a wrong
  // number.
  if (!step("DELETE FROM korvan_schema") || !step(set_version.c_str()) || !step("COMMIT")) {
    exec(conn, "ROLLBACK");
    return false;
  }
  return true;
}

}  // namespace

struct PostgresDatabaseBackend::Connection {
  PGconn* conn = nullptr;
  ~Connection() {
    if (conn) PQfinish(conn);
  }

  // nullopt with `error` (and `lost` when the connection broke).
  std::optional<DataSnapshot> read(const Path& path, std::string& error, bool& lost) const {
    const auto array = array_literal(path, path.size());
    if (!array) {
      error = "a key holds a NUL character, which the server cannot store";
      return std::nullopt;
    }
    const std::string depth = std::to_string(path.size());
    // Reads the node and everything below it in one query, with the paths made relative to it.
    // Reading a/b gives the row a/b/c as ["c"] and the row a/b itself as [], whose value then
    // lands on the top node. The test on path[1] repeats part of the prefix test so that the index
    // on the first key can be used. No rows gives an empty snapshot, not an error.
    auto rows =
        path.empty()
            ? exec(conn,
                   "SELECT array_to_json(path)::text, kind, value FROM korvan_nodes"
                   " ORDER BY path COLLATE \"C\"")
            : exec(conn,
                   "SELECT array_to_json(path[$2::int + 1:])::text, kind, value FROM korvan_nodes"
                   " WHERE path[1] = $1 AND path[1:$2::int] = $3::text[] ORDER BY path COLLATE "
                   "\"C\"",
                   {path[0], depth, *array});
    if (!rows->ok()) {
      error = "database read failed: " + rows->error;
      lost = rows->lost;
      return std::nullopt;
    }
    // Rows come sorted by path, so each node's children arrive in key order.
    struct Node {
      std::string key;
      std::optional<Value> value;
      std::vector<Node> children;
    };
    // The rows leave out the requested path, so the top node takes its key from the last key of
    // that path, or an empty one for the root.
    Node top{path.empty() ? std::string() : path.back(), std::nullopt, {}};
    for (int r = 0; r < PQntuples(rows->result); ++r) {
      const auto keys = nlohmann::json::parse(PQgetvalue(rows->result, r, 0), nullptr, false);
      if (!keys.is_array()) continue;
      Node* node = &top;
      for (const auto& key : keys) {
        const auto& text = key.get_ref<const std::string&>();
        // Looking at the last child is enough because sorted rows keep a shared prefix together:
        // a/x, a/y, b makes a with x and y, then b. Without the ORDER BY, a key could appear twice
        // among the children.
        if (node->children.empty() || node->children.back().key != text)
          node->children.push_back(Node{text, std::nullopt, {}});
        node = &node->children.back();
      }
      node->value =
          decode(std::atoi(PQgetvalue(rows->result, r, 1)), PQgetvalue(rows->result, r, 2));
    }
    // Turns the scratch tree into snapshots from the leaves up, moving keys and values out, so
    // `top` must not be read afterwards. The lambda receives itself as `self` because it cannot
    // name itself.
    const auto build = [](const auto& self, Node& node) -> DataSnapshot {
      std::vector<DataSnapshot> children;
      children.reserve(node.children.size());
      for (auto& child : node.children) children.push_back(self(self, child));
      return DataSnapshot(std::move(node.key), std::move(node.value), std::move(children));
    };
    return build(build, top);
  }

  // Every write in one transaction, once per key: a key the server has
  // applied already changes nothing. Empty on success.
  std::optional<std::string> apply(const std::vector<Write>& writes, const std::string& key,
                                   bool& lost) const {
    const auto fail = [&](const Result& r) {
      lost = r.lost;
      if (!lost) exec(conn, "ROLLBACK");
      return std::optional<std::string>("database write failed: " + r.error);
    };
    auto begin = exec(conn, "BEGIN");
    if (!begin->ok()) return fail(*begin);
    auto fresh = exec(conn,
                      "INSERT INTO korvan_write_keys (key) VALUES ($1) ON CONFLICT DO NOTHING"
                      " RETURNING 1",
                      {key});
    if (!fresh->ok()) return fail(*fresh);
    if (PQntuples(fresh->result) == 0) {
      auto done = exec(conn, "COMMIT");
      if (!done->ok()) return fail(*done);
      return std::nullopt;
    }
    for (const auto& write : writes) {
      const auto array = array_literal(write.path, write.path.size());
      if (!array) {
        exec(conn, "ROLLBACK");
        return "database write failed: a key holds a NUL character, which the server cannot store";
      }
      auto below =
          write.path.empty()
              ? exec(conn, "DELETE FROM korvan_nodes")
              : exec(conn,
                     "DELETE FROM korvan_nodes WHERE path[1] = $1 AND path[1:$2::int] = $3::text[]",
                     {write.path[0], std::to_string(write.path.size()), *array});
      if (!below->ok()) return fail(*below);
      if (!write.value) continue;
      // A value under a node that held one turns that node into a parent.
      for (std::size_t n = 0; n < write.path.size(); ++n) {
        auto above = exec(conn, "DELETE FROM korvan_nodes WHERE path = $1::text[]",
                          {*array_literal(write.path, n)});
        if (!above->ok()) return fail(*above);
      }
      auto insert = exec(conn,
                         "INSERT INTO korvan_nodes (path, kind, value)"
                         " VALUES ($1::text[], $2::smallint, $3)",
                         {*array, std::to_string(Value::stored_kind_code(write.value->kind())),
                          encode(*write.value)});
      if (!insert->ok()) return fail(*insert);
    }
    auto commit = exec(conn, "COMMIT");
    if (!commit->ok()) return fail(*commit);
    return std::nullopt;
  }

  // The first keys announced since the last look ("" for everything);
  // `lost` when the connection broke.
  void heard_changes(std::set<std::string>& keys, bool& lost) const {
    if (PQconsumeInput(conn) == 0 || PQstatus(conn) == CONNECTION_BAD) {
      lost = true;
      return;
    }
    while (PGnotify* note = PQnotifies(conn)) {
      keys.insert(note->extra ? note->extra : "");
      PQfreemem(note);
    }
  }

  // Behind a transaction pooler: the first keys whose count moved past
  // `seen` (which moves with them). False when the statement failed.
  bool asked_changes(std::int64_t& seen, std::set<std::string>& keys, std::string& error,
                     bool& lost) const {
    auto rows =
        exec(conn, "SELECT first_key, version FROM korvan_node_versions WHERE version > $1::bigint",
             {std::to_string(seen)});
    if (!rows->ok()) {
      error = rows->error;
      lost = rows->lost;
      return false;
    }
    for (int r = 0; r < PQntuples(rows->result); ++r) {
      keys.insert(PQgetvalue(rows->result, r, 0));
      seen = std::max<std::int64_t>(seen, std::atoll(PQgetvalue(rows->result, r, 1)));
    }
    return true;
  }

  bool pooled = false;  // behind a pooler: no LISTEN, the counts are asked
  std::int64_t seen_version = 0;
  std::chrono::steady_clock::time_point ask_at{};
};

PostgresDatabaseBackend::PostgresDatabaseBackend(std::string url)
    : PostgresDatabaseBackend(std::move(url), Options{}) {}

PostgresDatabaseBackend::PostgresDatabaseBackend(std::string url, Options options)
    : PostgresDatabaseBackend(std::move(url), options, nullptr) {}

PostgresDatabaseBackend::PostgresDatabaseBackend(std::string url, Options options,
                                                 std::shared_ptr<Outbox> outbox)
    : url_(std::move(url)),
      shown_url_(redact_database_url(url_)),
      options_(options),
      outbox_(outbox ? std::move(outbox) : std::make_shared<Outbox>("")) {
  if (const auto earlier = outbox_->waiting(Outbox::kCloud, shown_url_).size(); earlier > 0)
    engine::log_info("the cloud database: " + std::to_string(earlier) +
                     " writes from an earlier launch wait in the outbox and are sent when " +
                     shown_url_ + " answers");
  worker_ = std::thread([this] { run(); });
}

std::uint64_t PostgresDatabaseBackend::statements_sent() {
  return g_statements.load(std::memory_order_relaxed);
}

PostgresDatabaseBackend::~PostgresDatabaseBackend() {
  {
    // Set under the mutex so that the worker cannot test the flag, miss the change and then sleep
    // through the wake-up.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // A statement under way gets no longer than the flush does.
  stop_at_ =
      (std::chrono::steady_clock::now() + options_.flush_deadline).time_since_epoch().count();
  wake_.notify_all();
  worker_.join();
}

template <class T>
Task<T> PostgresDatabaseBackend::enqueue(
    std::function<bool(Connection&, std::string&, const TaskCompletionSource<T>&)> fn, bool writes,
    const std::string& key) {
  TaskCompletionSource<T> source;
  auto task = source.task();
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      source.set_cancelled("the database is shutting down");
      return task;
    }
    if (jobs_.size() >= options_.queue_limit) {
      source.set_error("database queue is full");
      return task;
    }
    jobs_.push_back(Job{[fn = std::move(fn), source](Connection& connection, std::string& error) {
                          return fn(connection, error, source);
                        },
                        [source](const std::string& error) { source.set_error(error); }, writes,
                        std::chrono::steady_clock::now(), key});
    if (!key.empty()) live_keys_.insert(key);
  }
  wake_.notify_one();
  return task;
}

Task<void> PostgresDatabaseBackend::write(std::vector<Write> writes) {
  // Kept until the server has it, in this launch or a later one; in the
  // outbox before the worker can see it, so its acknowledgement finds it.
  const std::string key = Outbox::new_key();
  outbox_->put({key,
                shown_url_,
                std::string(Outbox::kCloud),
                encode_writes(writes),
                {},
                std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count()});
  auto task = enqueue<void>(
      [this, writes = std::move(writes), key](Connection& connection, std::string& error,
                                              const TaskCompletionSource<void>& done) {
        bool lost = false;
        const auto failure = connection.apply(writes, key, lost);
        if (lost) {
          error = *failure;
          return false;
        }
        // Stored, or refused for good: either way it waits no more.
        settled_write(key, writes);
        if (failure)
          done.set_error(*failure);
        else
          done.set_result();
        return true;
      },
      true, key);
  // Refused at once (a full queue, the quit): the caller is told, and
  // nothing is kept.
  if (task.is_done()) outbox_->acknowledge({key});
  return task;
}

void PostgresDatabaseBackend::settled_write(const std::string& key,
                                            const std::vector<Write>& writes) {
  outbox_->acknowledge({key});
  {
    std::lock_guard lock(mutex_);
    live_keys_.erase(key);
  }
  // Behind a pooler this connection hears no announcement of its own write.
  if (connection_ && connection_->pooled)
    for (const auto& w : writes) changed_keys_.insert(w.path.empty() ? "" : w.path[0]);
}

bool PostgresDatabaseBackend::send_kept_writes() {
  std::vector<Outbox::Entry> kept = outbox_->waiting(Outbox::kCloud, shown_url_);
  {
    std::lock_guard lock(mutex_);
    std::erase_if(kept, [&](const Outbox::Entry& e) { return live_keys_.count(e.key) > 0; });
  }
  for (const auto& entry : kept) {
    const auto writes = decode_writes(entry.body);
    if (!writes) {
      engine::log_error("the cloud database: an unreadable write in the outbox was dropped");
      outbox_->acknowledge({entry.key});
      continue;
    }
    bool lost = false;
    const auto failure = connection_->apply(*writes, entry.key, lost);
    if (lost) {
      disconnected("lost the cloud database server " + shown_url_ + ": " + *failure);
      return false;
    }
    if (failure)
      engine::log_error("the cloud database server " + shown_url_ +
                        " refused a write kept in the outbox, which is dropped: " + *failure);
    settled_write(entry.key, *writes);
  }
  return true;
}

Task<DataSnapshot> PostgresDatabaseBackend::read(Path path) {
  return enqueue<DataSnapshot>(
      [path = std::move(path)](Connection& connection, std::string& error,
                               const TaskCompletionSource<DataSnapshot>& done) {
        bool lost = false;
        auto snapshot = connection.read(path, error, lost);
        if (snapshot)
          done.set_result(std::move(*snapshot));
        else
          done.set_error(error);
        return !lost;
      },
      false);
}

// Only registers the listener; the worker makes the first read and call. An empty `last` marks it
// as not yet told. The worker may be notifying at this moment, so on_change can run before the id
// is returned.
std::uint64_t PostgresDatabaseBackend::subscribe(Path path,
                                                 std::function<void(const NodeChange&)> on_change) {
  std::uint64_t id;
  {
    std::lock_guard lock(subscribers_mutex_);
    id = next_subscriber_++;
    subscribers_.emplace(id, Subscriber{std::move(path), std::move(on_change), std::nullopt});
  }
  {
    std::lock_guard lock(mutex_);
    new_subscribers_ = true;
  }
  wake_.notify_one();
  return id;
}

void PostgresDatabaseBackend::unsubscribe(std::uint64_t id) {
  // The same mutex is held while callbacks run, so when another thread returns from here, the
  // callback is not running and will not be called again.
  std::lock_guard lock(subscribers_mutex_);
  subscribers_.erase(id);
}

bool PostgresDatabaseBackend::connect() {
  std::string error;
  PGconn* conn = open_connection(url_, error);
  if (conn) {
    auto connection = std::make_unique<Connection>();
    connection->conn = conn;
    bool lost = false;
    if (migrate(conn, error, lost)) {
      // Behind a pooler the session that answers is not the one libpq was
      // told of at the start, and one that LISTENs may serve another game
      // the next moment: changes are then asked for, by their counts.
      auto pid = exec(conn,
                      "SELECT pg_backend_pid(), (SELECT coalesce(max(version), 0)"
                      " FROM korvan_node_versions)");
      std::unique_ptr<Result> listen;
      if (pid->ok()) {
        connection->pooled = std::atoll(PQgetvalue(pid->result, 0, 0)) != PQbackendPID(conn);
        connection->seen_version = std::atoll(PQgetvalue(pid->result, 0, 1));
        connection->ask_at = std::chrono::steady_clock::now() + options_.change_poll;
        listen = connection->pooled ? exec(conn, "SELECT 1") : exec(conn, "LISTEN korvan_nodes");
      }
      const auto& answer = listen ? listen : pid;
      if (answer->ok()) {
        connection_ = std::move(connection);
        retry_pause_ = std::chrono::milliseconds(50);
        const bool recovered = std::exchange(failing_, false);
        // What an earlier launch, or this one before the patience ran out,
        // could not deliver goes before anything new.
        if (!send_kept_writes()) return false;
        if (recovered)
          engine::log_info("the cloud database server " + shown_url_ +
                           " answers again; the writes kept meanwhile are sent");
        // Whatever changed while we were away was not announced to us.
        notify_subscribers(false);
        return true;
      }
      error = answer->error;
    }
  }
  disconnected("cannot reach the cloud database server " + shown_url_ + ": " + error);
  return false;
}

// Drops the connection and plans the next attempt. The log line and the listeners' error come only
// with the first failure of an outage, and failing_ holds back the rest until connect() succeeds.
// connection_ is reset first, so notify_subscribers hands out connect_error_ instead of trying to
// read.
void PostgresDatabaseBackend::disconnected(const std::string& error) {
  connection_.reset();
  connect_error_ = error;
  if (!failing_) {
    failing_ = true;
    engine::log_error(error + "; writes wait and are tried again in the background");
    notify_subscribers(false);
  }
  // The pause doubles after each failure, up to longest_retry. After a good connection it is back
  // at 50 ms, so the next outage is tried after 50, 100, 200 ms and so on.
  retry_at_ = std::chrono::steady_clock::now() + retry_pause_;
  retry_pause_ = std::min(retry_pause_ * 2, options_.longest_retry);
}

void PostgresDatabaseBackend::notify_subscribers(bool only_new,
                                                 const std::set<std::string>* first_keys) {
  // Under a changed first key ("" is everything); the root hears every change.
  const auto touched = [&](const Path& path) {
    return !first_keys || path.empty() || first_keys->count("") > 0 ||
           first_keys->count(path[0]) > 0;
  };
  std::vector<std::pair<std::uint64_t, Path>> watched;
  {
    std::lock_guard lock(subscribers_mutex_);
    for (const auto& [id, subscriber] : subscribers_)
      if ((!only_new || !subscriber.last) && touched(subscriber.path))
        watched.emplace_back(id, subscriber.path);
  }
  if (watched.empty()) return;
  std::vector<std::pair<std::uint64_t, NodeChange>> states;
  states.reserve(watched.size());
  bool lost = false;
  // Several listeners of one node share its read.
  std::map<Path, NodeChange> read_now;
  for (const auto& [id, path] : watched) {
    if (const auto known = read_now.find(path); known != read_now.end()) {
      states.emplace_back(id, known->second);
      continue;
    }
    NodeChange change;
    std::string error;
    std::optional<DataSnapshot> snapshot;
    if (connection_ && !lost) snapshot = connection_->read(path, error, lost);
    if (snapshot)
      change.snapshot = std::move(*snapshot);
    else
      change.error = connection_ && !lost ? error : connect_error_;
    if (lost) break;  // told once the connection is back
    read_now.emplace(path, change);
    states.emplace_back(id, std::move(change));
  }
  {
    std::lock_guard lock(subscribers_mutex_);
    for (auto& [id, change] : states) {
      const auto it = subscribers_.find(id);
      if (it == subscribers_.end()) continue;
      auto& subscriber = it->second;
      if (subscriber.last && subscriber.last->error == change.error &&
          subscriber.last->snapshot == change.snapshot)
        continue;
      subscriber.last = std::move(change);
      subscriber.on_change(*subscriber.last);
    }
  }
  if (lost) disconnected("lost the cloud database server " + shown_url_);
}

void PostgresDatabaseBackend::run() {
  t_give_up_at = &give_up_at_;
  t_stop_at = &stop_at_;
  const auto allow = [this](std::chrono::milliseconds limit) {
    give_up_at_ = (std::chrono::steady_clock::now() + limit).time_since_epoch().count();
  };
  allow(options_.statement_limit);
  connect();
  while (true) {
    std::optional<Job> job;
    std::deque<Job> unanswerable;
    bool new_subscribers = false;
    {
      std::unique_lock lock(mutex_);
      const auto ready = [&] { return stopping_ || new_subscribers_ || !jobs_.empty(); };
      if (connection_)
        wake_.wait_for(lock, options_.listen_poll, ready);
      else
        wake_.wait_until(
            lock, std::min(retry_at_, std::chrono::steady_clock::now() + options_.listen_poll),
            [&] { return stopping_ || new_subscribers_; });
      if (stopping_) break;
      if (!connection_) {
        // Reads cannot wait for a server that may never come back; writes
        // wait their patience out, in order.
        const auto now = std::chrono::steady_clock::now();
        std::deque<Job> waiting;
        for (auto& queued : jobs_)
          (queued.writes && now - queued.queued_at < options_.write_patience ? waiting
                                                                             : unanswerable)
              .push_back(std::move(queued));
        jobs_.swap(waiting);
      } else if (!jobs_.empty()) {
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      new_subscribers = std::exchange(new_subscribers_, false);
    }
    // What one turn of the loop sends (a reconnect, a request, the
    // listeners' reads) waits for the server at most this long.
    allow(options_.statement_limit);
    for (auto& dropped : unanswerable) {
      // A write whose patience ran out stays in the outbox: it is sent at
      // the next connection, before anything newer.
      if (!dropped.key.empty()) {
        std::lock_guard lock(mutex_);
        live_keys_.erase(dropped.key);
      }
      dropped.fail(connect_error_);
    }
    if (!connection_) {
      if (std::chrono::steady_clock::now() >= retry_at_) connect();
      if (new_subscribers) notify_subscribers(true);
      continue;
    }
    if (job) {
      std::string error;
      if (!job->run(*connection_, error)) {
        if (job->writes) {
          std::lock_guard lock(mutex_);
          jobs_.push_front(std::move(*job));  // sent again once reconnected
        }
        disconnected("lost the cloud database server " + shown_url_ + ": " + error);
        continue;
      }
    }
    if (new_subscribers) notify_subscribers(true);
    if (connection_) {
      bool lost = false;
      std::string error;
      if (!connection_->pooled) {
        connection_->heard_changes(changed_keys_, lost);
      } else if (std::chrono::steady_clock::now() >= connection_->ask_at) {
        connection_->ask_at = std::chrono::steady_clock::now() + options_.change_poll;
        connection_->asked_changes(connection_->seen_version, changed_keys_, error, lost);
      }
      if (lost) {
        disconnected("lost the cloud database server " + shown_url_ +
                     (error.empty() ? "" : ": " + error));
      } else if (!changed_keys_.empty()) {
        const auto keys = std::exchange(changed_keys_, {});
        notify_subscribers(false, &keys);
      }
    }
  }
  flush_at_exit();
}

void PostgresDatabaseBackend::flush_at_exit() {
  std::deque<Job> left;
  {
    std::lock_guard lock(mutex_);
    left.swap(jobs_);
  }
  const auto deadline = std::chrono::steady_clock::now() + options_.flush_deadline;
  // Each attempt gets the statement limit anew (stop_at_ still ends them
  // all at the deadline): the limit of the loop's last turn has run out.
  const auto allow = [this] {
    give_up_at_ =
        (std::chrono::steady_clock::now() + options_.statement_limit).time_since_epoch().count();
  };
  int lost = 0;
  std::string last_error = connect_error_;
  for (auto& job : left) {
    if (!job.writes) {
      job.fail("the database was closed before the request ran");
      continue;
    }
    // A connection that is lost under the write (a server process that
    // stopped answering) is made again and the write sent on the new one,
    // as long as the deadline allows.
    bool stored = false;
    while (!stored && std::chrono::steady_clock::now() < deadline) {
      allow();
      if (!connection_ && !connect()) break;
      allow();
      std::string error;
      if (job.run(*connection_, error)) {
        stored = true;
      } else {
        last_error = error;
        connection_.reset();
      }
    }
    if (stored) continue;
    job.fail("the database closed before the write could be stored");
    ++lost;
  }
  // Writes kept from before (their patience ran out, or an earlier launch)
  // count too: they wait in the outbox like the rest.
  const std::size_t kept = outbox_->waiting(Outbox::kCloud, shown_url_).size();
  if (!outbox_->file().empty()) {
    if (kept > 0)
      engine::log_info("the cloud database server " + shown_url_ + ": " + std::to_string(kept) +
                       " writes wait in the outbox and will be sent when the server answers (" +
                       last_error + ")");
  } else if (lost > 0) {
    engine::log_error("the cloud database server " + shown_url_ + " closed before " +
                      std::to_string(lost) + " queued writes could be stored (" + last_error + ")");
  }
}

std::optional<std::string> init_postgres_server(const std::string& url,
                                                const std::string& game_role,
                                                const std::string& game_password,
                                                const std::string& operator_role,
                                                const std::string& operator_password) {
  std::string error;
  PGconn* conn = open_connection(url, error);
  if (!conn) return "cannot reach the database server " + redact_database_url(url) + ": " + error;
  const std::unique_ptr<PGconn, void (*)(PGconn*)> owned(conn, PQfinish);
  bool lost = false;
  if (!migrate(conn, error, lost)) return error;
  // Role statements take no parameters: the server quotes the names and
  // passwords itself (format's %I and %L), and we run what it built.
  const auto built = [&](const char* pattern,
                         const std::vector<std::string>& params) -> std::optional<std::string> {
    auto text = exec(conn, pattern, params);
    if (!text->ok()) return text->error;
    auto done = exec(conn, PQgetvalue(text->result, 0, 0));
    if (!done->ok()) return done->error;
    return std::nullopt;
  };
  // Inside format's quoted pattern, so each quote is doubled.
  const std::string reserved = "(''n1'', ''n2'', ''n3'', ''check'', ''messages'')";
  const std::string game_rule = "cardinality(path) >= 2 AND path[1] NOT IN " + reserved;
  for (const auto& [role, password] :
       {std::pair{game_role, game_password}, std::pair{operator_role, operator_password}}) {
    auto exists = exec(conn, "SELECT 1 FROM pg_roles WHERE rolname = $1", {role});
    if (!exists->ok()) return exists->error;
    if (PQntuples(exists->result) == 0)
      if (auto e = built("SELECT format('CREATE ROLE %I LOGIN', $1::text)", {role})) return e;
    if (!password.empty())
      if (auto e = built("SELECT format('ALTER ROLE %I PASSWORD %L', $1::text, $2::text)",
                         {role, password}))
        return e;
  }
  const std::vector<std::pair<std::string, std::vector<std::string>>> steps = {
      {"SELECT format('GRANT SELECT ON korvan_schema, korvan_nodes, korvan_node_versions"
       " TO %I, %I', $1::text, $2::text)",
       {game_role, operator_role}},
      // The keys of the writes a role has had applied: its own only.
      {"SELECT format('GRANT SELECT, INSERT ON korvan_write_keys TO %I, %I', $1::text, $2::text)",
       {game_role, operator_role}},
      {"SELECT 'ALTER TABLE korvan_write_keys ENABLE ROW LEVEL SECURITY'", {}},
      {"SELECT 'DROP POLICY IF EXISTS korvan_own ON korvan_write_keys'", {}},
      {"SELECT format('CREATE POLICY korvan_own ON korvan_write_keys FOR ALL TO %I, %I"
       " USING (role = current_user) WITH CHECK (role = current_user)', $1::text, $2::text)",
       {game_role, operator_role}},
      {"SELECT format('GRANT INSERT, UPDATE, DELETE ON korvan_nodes TO %I', $1::text)",
       {game_role}},
      {"SELECT format('GRANT INSERT, UPDATE, DELETE, TRUNCATE ON korvan_nodes TO %I', $1::text)",
       {operator_role}},
      {"SELECT 'ALTER TABLE korvan_nodes ENABLE ROW LEVEL SECURITY'", {}},
      {"SELECT 'DROP POLICY IF EXISTS korvan_read ON korvan_nodes'", {}},
      {"SELECT 'DROP POLICY IF EXISTS korvan_game_scores ON korvan_nodes'", {}},
      {"SELECT 'DROP POLICY IF EXISTS korvan_operator ON korvan_nodes'", {}},
      {"SELECT format('CREATE POLICY korvan_read ON korvan_nodes FOR SELECT TO %I, %I USING "
       "(true)', $1::text, $2::text)",
       {game_role, operator_role}},
      {"SELECT format('CREATE POLICY korvan_game_scores ON korvan_nodes FOR ALL TO %I USING "
       "(" +
           game_rule + ") WITH CHECK (" + game_rule + ")', $1::text)",
       {game_role}},
      {"SELECT format('CREATE POLICY korvan_operator ON korvan_nodes FOR ALL TO %I USING (true) "
       "WITH CHECK (true)', $1::text)",
       {operator_role}},
  };
  for (const auto& [pattern, params] : steps)
    if (auto e = built(pattern.c_str(), params)) return "cannot set up the roles: " + *e;
  return std::nullopt;
}

}  // namespace services::cloud
