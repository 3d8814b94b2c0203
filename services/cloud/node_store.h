#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/sqlite/database.h"
#include "services/cloud/database_backend.h"

namespace services::cloud {

// The path tree in one SQLite file: a row per node, holding its parent, its
// key verbatim and its own value, if any. Not thread-safe: the embedded
// backend drives it from its one worker thread.
class NodeStore {
 public:
  // nullopt with `error` filled when the file cannot be opened or set up.
  static std::optional<NodeStore> open(const std::string& file, std::string& error);

  // nullopt with `error` filled when the tree cannot be read (a node that
  // is its own ancestor, a tree more than 1000 levels deep, a failed
  // statement). Loads without recursion.
  std::optional<DataSnapshot> read(const Path& path, std::string& error);
  // All writes in one transaction; on failure nothing changes and the
  // error is returned (is_busy(), is_unwritable() tell a passing failure).
  std::optional<engine::sqlite::Error> apply(const std::vector<Write>& writes);
  // Changes whenever another connection commits to the file.
  std::int64_t data_version();

 private:
  explicit NodeStore(engine::sqlite::Database db) : db_(std::move(db)) {}

  std::optional<std::int64_t> find(const Path& path);
  std::optional<std::int64_t> ensure(const Path& path);
  std::optional<DataSnapshot> load(std::int64_t id, std::string key, std::string& error);
  bool set_value(std::int64_t id, const Value& value);
  bool delete_below(std::int64_t id);
  bool remove(const Path& path);

  engine::sqlite::Database db_;
};

}  // namespace services::cloud
