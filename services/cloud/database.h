#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/main_thread.h"
#include "services/cloud/database_backend.h"
#include "services/cloud/task.h"
#include "services/cloud/value.h"

namespace services::cloud {

class Database;
class DatabaseReference;

// What each value listener of one database last heard, so a read of a
// watched node can be answered from that synchronised copy instead of the
// backend. A copy is only used while no write that touches its node is on
// its way and after the listener heard the node since the last such write.
class ListenerCopies {
 public:
  std::uint64_t add(Path path);
  void heard(std::uint64_t id, const NodeChange& change);
  void forget(std::uint64_t id);
  // Around a write: copies of nodes above, at or below `path` go stale.
  void write_started(const Path& path);
  void write_finished(const Path& path);
  std::optional<DataSnapshot> find(const Path& path) const;

 private:
  struct Copy {
    Path path;
    std::optional<DataSnapshot> snapshot;  // absent until heard, or stale
    int writes_pending = 0;
  };
  mutable std::mutex mutex_;
  std::map<std::uint64_t, Copy> copies_;
  std::uint64_t next_ = 1;
};

struct ValueChangedArgs;
using ValueChangedHandler = std::function<void(const ValueChangedArgs&)>;

// Keeps a value-changed handler attached; destroying it (or unsubscribe())
// detaches it, and the handler is not called after that, even for a change
// that was already on its way.
class Subscription {
 public:
  Subscription() = default;
  ~Subscription() { unsubscribe(); }
  Subscription(Subscription&& other) noexcept;
  Subscription& operator=(Subscription&& other) noexcept;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  void unsubscribe();
  bool active() const { return alive_ != nullptr; }

 private:
  friend class DatabaseReference;
  Subscription(std::weak_ptr<DatabaseBackend> backend, std::uint64_t id,
               std::shared_ptr<std::atomic<bool>> alive, std::weak_ptr<ListenerCopies> copies,
               std::uint64_t copy_id)
      : backend_(std::move(backend)),
        id_(id),
        alive_(std::move(alive)),
        copies_(std::move(copies)),
        copy_id_(copy_id) {}

  std::weak_ptr<DatabaseBackend> backend_;
  std::uint64_t id_ = 0;
  std::shared_ptr<std::atomic<bool>> alive_;
  std::weak_ptr<ListenerCopies> copies_;
  std::uint64_t copy_id_ = 0;
};

// One node of the realtime database, by path. Cheap to copy; valid while
// its Database lives (the CloudSdk keeps every database it made).
class DatabaseReference {
 public:
  DatabaseReference(Database& database, Path path) : database_(&database), path_(std::move(path)) {}

  // One level down. The key is one segment, verbatim: "a/b", "." and ""
  // are each a single key.
  DatabaseReference child(std::string_view key) const;
  Database& database() const { return *database_; }
  const Path& path() const { return path_; }
  // The last key; "" for the root.
  std::string key() const { return path_.empty() ? std::string() : path_.back(); }

  // Replaces the node (and anything below it) with a 32-bit float.
  Task<void> set_value(float number) const;
  // The same for any value (text, other numbers, a flag).
  Task<void> set_value(Value value) const;
  // Sets several children at once; readers see all of them or none.
  Task<void> update_children(std::vector<std::pair<std::string, Value>> children) const;
  Task<void> remove_value() const;
  // A snapshot of the node and everything below it.
  Task<DataSnapshot> get_value() const;

  // The handler runs on the main thread (in a drain of the database's
  // queue): once soon after subscribing with the current state, then after
  // every change of the node or anything below it, whoever made it.
  [[nodiscard]] Subscription subscribe_value_changed(ValueChangedHandler handler) const;

  bool operator==(const DatabaseReference& other) const {
    return database_ == other.database_ && path_ == other.path_;
  }

 private:
  Database* database_;
  Path path_;
};

struct ValueChangedArgs {
  DatabaseReference sender;
  std::optional<std::string> error;  // absent on success
  DataSnapshot snapshot;
};

// One realtime database behind one backend.
class Database {
 public:
  Database(std::shared_ptr<DatabaseBackend> backend, engine::MainThreadQueue& main_thread);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  DatabaseReference root_reference() { return DatabaseReference(*this, {}); }
  // The one place where '/' separates keys: "messages/42" is two levels.
  // Empty segments are dropped, so "/n1/" is "n1".
  DatabaseReference reference(std::string_view path);

  DatabaseBackend& backend() { return *backend_; }

 private:
  friend class DatabaseReference;
  Task<void> write(std::vector<Write> writes);
  // A read of a node whose previous read has not finished yet shares that
  // read instead of queueing another one (its continuations run on that
  // read's result), and a read of a node a value listener keeps in sync is
  // answered from the listener's copy, so polling a node every frame costs
  // at most one request at a time. On a backend whose reads are worth
  // saving (keeps_polled_nodes), a node read a second time is being polled:
  // it gets a listener of its own, and from its first answer on the polls
  // cost the backend nothing.
  Task<DataSnapshot> read(const Path& path);
  // Under reads_mutex_.
  void keep_polled_locked(const Path& path);

  engine::MainThreadQueue& main_thread_;
  std::mutex reads_mutex_;
  std::map<Path, Task<DataSnapshot>> reads_in_flight_;
  struct Polled {
    std::uint64_t subscriber = 0;
    std::uint64_t copy = 0;
  };
  std::map<Path, Polled> polled_;  // nodes kept for their polls
  std::set<Path> read_once_;       // read once: polled if read again
  std::shared_ptr<ListenerCopies> copies_ = std::make_shared<ListenerCopies>();
  std::shared_ptr<DatabaseBackend> backend_;
};

}  // namespace services::cloud
