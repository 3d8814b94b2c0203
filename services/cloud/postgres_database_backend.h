#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "services/cloud/database_backend.h"
#include "services/cloud/outbox.h"

namespace services::cloud {

// The realtime database on a PostgreSQL server (libpq). The tree is one
// table, korvan_nodes, with a row per node that holds a value, keyed by the
// node's path as an array of keys (each key verbatim, never joined or split
// at '/'). Every statement is parameterised. The schema is created on first
// use and migrated by its version (korvan_schema).
//
// One worker thread owns the connection. Requests wait in a bounded queue;
// a full queue faults a new request at once ("database queue is full"), so a
// slow, locked or dead server never stalls the caller or grows memory
// without end. While the server is unreachable the worker reconnects with a
// growing pause; reads fault at once with the reason, writes wait in order
// for up to `write_patience` and then fault. Value listeners hear changes
// through LISTEN/NOTIFY (a trigger on the table notifies, so the operator's
// writes from any client are heard too); after a reconnect every watched
// node is read again, since a notification sent meanwhile is not replayed.
//
// Every write waits in the outbox (services/cloud/outbox.h) until the server
// has applied it, under a key of its own that the server applies once
// (korvan_write_keys), so a write sent again after a lost acknowledgement
// changes nothing; what a launch could not deliver, or whose patience ran
// out, is sent first at the next connection, in this launch or a later one.
//
// Changes are heard per connection, and a listener reads again only the
// nodes under a first key that changed. Connected straight to the server,
// that is LISTEN (a row trigger announces each change's first key). Behind a
// transaction pooler (pgbouncer), where the session that LISTENs may serve
// another client the next moment, the backend tells so at connection (the
// process that answers is not the one libpq was told of) and instead asks
// every `change_poll` which first keys' counts moved (korvan_node_versions):
// one statement a period. The menu's polled nodes are kept by listeners of
// this kind (keeps_polled_nodes), so a poll costs no statement at all.
//
// At destruction, queued writes get `flush_deadline` to reach the server;
// those left are named in one line as waiting in the outbox (or as lost,
// for an outbox kept only in memory). The address is shown only through
// redact_database_url.
class PostgresDatabaseBackend final : public DatabaseBackend {
 public:
  struct Options {
    std::size_t queue_limit = 1024;
    std::chrono::milliseconds longest_retry{5000};
    std::chrono::milliseconds write_patience{30000};
    std::chrono::milliseconds flush_deadline{2000};
    // How often the worker looks for notifications when it has nothing else
    // to do.
    std::chrono::milliseconds listen_poll{50};
    // How long one statement may wait for the server's answer before the
    // connection is given up as lost (and made again).
    std::chrono::milliseconds statement_limit{10000};
    // Behind a pooler: how often the counts of changes are asked for.
    std::chrono::milliseconds change_poll{1000};
  };

  explicit PostgresDatabaseBackend(std::string url);
  PostgresDatabaseBackend(std::string url, Options options);
  // With the outbox file its writes wait in; nullptr keeps them in memory.
  PostgresDatabaseBackend(std::string url, Options options, std::shared_ptr<Outbox> outbox);
  ~PostgresDatabaseBackend() override;

  Task<void> write(std::vector<Write> writes) override;
  Task<DataSnapshot> read(Path path) override;
  std::uint64_t subscribe(Path path, std::function<void(const NodeChange&)> on_change) override;
  void unsubscribe(std::uint64_t id) override;
  bool keeps_polled_nodes() const override { return true; }

  static constexpr int kSchemaVersion = 2;
  // Statements every backend of this process has sent, for the benchmarks.
  static std::uint64_t statements_sent();

 private:
  struct Connection;
  struct Job {
    // False (with `error`) when the connection failed under it: a write is
    // then tried again after reconnecting; a read faults.
    std::function<bool(Connection&, std::string& error)> run;
    std::function<void(const std::string& error)> fail;
    bool writes = false;
    std::chrono::steady_clock::time_point queued_at;
    std::string key;  // a write's outbox key
  };
  struct Subscriber {
    Path path;
    std::function<void(const NodeChange&)> on_change;
    std::optional<NodeChange> last;
  };

  template <class T>
  Task<T> enqueue(std::function<bool(Connection&, std::string&, const TaskCompletionSource<T>&)> fn,
                  bool writes, const std::string& key = {});
  void run();
  bool connect();
  void disconnected(const std::string& error);
  // Reads the listeners' nodes again: all, or those under `first_keys`.
  void notify_subscribers(bool only_new, const std::set<std::string>* first_keys = nullptr);
  // Worker: a write the server has (or refused): out of the outbox.
  void settled_write(const std::string& key, const std::vector<Write>& writes);
  // Worker, just connected: the outbox's writes no queued job holds, in
  // order. False when the connection went meanwhile.
  bool send_kept_writes();
  void flush_at_exit();

  const std::string url_;
  const std::string shown_url_;
  const Options options_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::set<std::string> live_keys_;  // the outbox keys of queued write jobs
  bool stopping_ = false;
  bool new_subscribers_ = false;

  std::mutex subscribers_mutex_;
  std::map<std::uint64_t, Subscriber> subscribers_;
  std::uint64_t next_subscriber_ = 1;

  const std::shared_ptr<Outbox> outbox_;

  // Worker-only state.
  std::unique_ptr<Connection> connection_;
  std::set<std::string> changed_keys_;  // first keys heard changed, not yet read again
  std::string connect_error_;
  bool failing_ = false;
  std::chrono::milliseconds retry_pause_{50};
  std::chrono::steady_clock::time_point retry_at_{};

  // When a statement gives up waiting (steady clock ticks): per request,
  // and from the destructor on.
  std::atomic<std::chrono::steady_clock::rep> give_up_at_{0};
  std::atomic<std::chrono::steady_clock::rep> stop_at_{std::chrono::steady_clock::rep(INT64_MAX)};

  std::thread worker_;
};

// Sets up a server for shared play: the schema, then two login roles. The
// game's role may read every node and write score records (paths of two or
// more keys whose first key is not one of the operator's nodes n1, n2, n3,
// check, messages); the operator's role may change anything. Row-level
// security enforces it. Passwords are optional (empty: the role logs in only
// as the server's authentication allows without one). Run with an owner's or
// superuser's address. Returns the error, if any.
std::optional<std::string> init_postgres_server(const std::string& url,
                                                const std::string& game_role,
                                                const std::string& game_password,
                                                const std::string& operator_role,
                                                const std::string& operator_password);

}  // namespace services::cloud
