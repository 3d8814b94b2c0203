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

  DataSnapshot read(const Path& path);
  // All writes in one transaction; on failure nothing changes and the
  // error is returned.
  std::optional<std::string> apply(const std::vector<Write>& writes);
  // Changes whenever another connection commits to the file.
  std::int64_t data_version();

 private:
  explicit NodeStore(engine::sqlite::Database db) : db_(std::move(db)) {}

  std::optional<std::int64_t> find(const Path& path);
  std::optional<std::int64_t> ensure(const Path& path);
  DataSnapshot load(std::int64_t id, std::string key);
  bool set_value(std::int64_t id, const Value& value);
  bool delete_below(std::int64_t id);
  bool remove(const Path& path);

  engine::sqlite::Database db_;
};

}  // namespace services::cloud
