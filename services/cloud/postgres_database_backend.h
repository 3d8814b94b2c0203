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
#include <string>
#include <thread>

#include "services/cloud/database_backend.h"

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
// At destruction, queued writes get `flush_deadline` to reach the server;
// those left are reported as lost in one log line. The address is shown only
// through redact_database_url.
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
  };

  explicit PostgresDatabaseBackend(std::string url);
  PostgresDatabaseBackend(std::string url, Options options);
  ~PostgresDatabaseBackend() override;

  Task<void> write(std::vector<Write> writes) override;
  Task<DataSnapshot> read(Path path) override;
  std::uint64_t subscribe(Path path, std::function<void(const NodeChange&)> on_change) override;
  void unsubscribe(std::uint64_t id) override;

  static constexpr int kSchemaVersion = 1;

 private:
  struct Connection;
  struct Job {
    // False (with `error`) when the connection failed under it: a write is
    // then tried again after reconnecting; a read faults.
    std::function<bool(Connection&, std::string& error)> run;
    std::function<void(const std::string& error)> fail;
    bool writes = false;
    std::chrono::steady_clock::time_point queued_at;
  };
  struct Subscriber {
    Path path;
    std::function<void(const NodeChange&)> on_change;
    std::optional<NodeChange> last;
  };

  template <class T>
  Task<T> enqueue(std::function<bool(Connection&, std::string&, const TaskCompletionSource<T>&)> fn,
                  bool writes);
  void run();
  bool connect();
  void disconnected(const std::string& error);
  void notify_subscribers(bool only_new);
  void flush_at_exit();

  const std::string url_;
  const std::string shown_url_;
  const Options options_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  bool new_subscribers_ = false;

  std::mutex subscribers_mutex_;
  std::map<std::uint64_t, Subscriber> subscribers_;
  std::uint64_t next_subscriber_ = 1;

  // Worker-only state.
  std::unique_ptr<Connection> connection_;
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
