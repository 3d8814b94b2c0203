#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/cloud/task.h"
#include "services/cloud/value.h"

namespace services::cloud {

// A node's place in the tree: one key per level, each kept verbatim (a key
// may hold '/', '.' or be empty; it is never split).
using Path = std::vector<std::string>;

// One change to the tree. A value replaces the node and everything below it;
// no value removes the node.
struct Write {
  Path path;
  std::optional<Value> value;
};

// What a value-changed subscriber is told: the node's new snapshot, or an
// error when the store cannot be read.
struct NodeChange {
  std::optional<std::string> error;
  DataSnapshot snapshot;
};

// Where the realtime database lives. Backends finish tasks on their own
// threads and never block the caller; they report node changes to a
// subscriber's callback from their own thread as well.
class DatabaseBackend {
 public:
  virtual ~DatabaseBackend() = default;

  // Applies every write in one step: readers see all of them or none.
  virtual Task<void> write(std::vector<Write> writes) = 0;
  virtual Task<DataSnapshot> read(Path path) = 0;

  // The callback gets the node's current state soon after subscribing and
  // again whenever it changes, from any writer. Returns an id for unsubscribe.
  virtual std::uint64_t subscribe(Path path, std::function<void(const NodeChange&)> on_change) = 0;
  // After this returns the callback is never called again.
  virtual void unsubscribe(std::uint64_t id) = 0;

  // True when a read costs the store a request worth saving (a server): a
  // node the game polls is then kept by a listener of its own and the polls
  // are answered from that copy (Database::read).
  virtual bool keeps_polled_nodes() const { return false; }
};

}  // namespace services::cloud
