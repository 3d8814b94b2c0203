#include "services/cloud/node_store.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>
#include <unordered_set>

#include "engine/sqlite/store_file.h"

namespace services::cloud {

namespace sqlite = engine::sqlite;

namespace {

constexpr std::int64_t kRoot = 1;
// A snapshot is a tree of values that is copied, compared and destroyed
// level by level; no data of the game comes near this depth, and a deeper
// tree (only a damaged or hostile file holds one) is refused rather than
// handed on to overflow the stack there.
constexpr int kMaxDepth = 1000;

const sqlite::Schema& schema() {
  static const sqlite::Schema kSchema{
      {"CREATE TABLE IF NOT EXISTS nodes ("
       "  id INTEGER PRIMARY KEY,"
       "  parent INTEGER NOT NULL,"
       "  key TEXT NOT NULL,"
       "  kind INTEGER,"  // NULL: the node holds no value of its own
       "  value,"
       "  UNIQUE (parent, key));"
       "INSERT OR IGNORE INTO nodes (id, parent, key) VALUES (1, 0, '');"},
      {{"nodes", {"id", "parent", "key", "kind", "value"}}}};
  return kSchema;
}

std::optional<Value> decode(const sqlite::Statement& row, int kind_column, int value_column) {
  if (row.column_is_null(kind_column)) return std::nullopt;
  switch (row.column_int(kind_column)) {
    case 0:
      return Value::text(row.column_text(value_column));
    case 1:
      return Value::integer(row.column_int(value_column));
    case 2:
      return Value::float32(static_cast<float>(row.column_double(value_column)));
    case 3:
      return Value::float64(row.column_double(value_column));
    case 4:
      return Value::boolean(row.column_int(value_column) != 0);
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<NodeStore> NodeStore::open(const std::string& file, std::string& error) {
  // Another process (the operator tool, a second game) may hold the write
  // lock for a moment; statements wait for it instead of failing. A damaged
  // or foreign file is moved aside with one line and a fresh one started.
  const sqlite::StoreOptions options{std::chrono::milliseconds(2000), sqlite::OnDamage::MoveAside,
                                     "Cloud database", "with an empty database", &schema()};
  auto opened = sqlite::open_store(file, options);
  if (!opened.db) {
    error = opened.reason;
    return std::nullopt;
  }
  if (opened.status == sqlite::OpenedStore::Status::ReadOnly) {
    // What it holds can be read; writes fail until it can be written.
    return NodeStore(std::move(*opened.db));
  }
  auto& db = opened.db;
  // WAL lets the game read while the operator tool writes. Switching to it
  // needs the file to itself and does not wait on its own when another
  // connection is opening at the same moment, so give it a few tries.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (db->exec("PRAGMA journal_mode = WAL", &error)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return NodeStore(std::move(*db));
}

std::optional<std::int64_t> NodeStore::find(const Path& path) {
  auto select = db_.cached("SELECT id FROM nodes WHERE parent = ?1 AND key = ?2");
  std::int64_t id = kRoot;
  for (const auto& key : path) {
    select->bind(1, id).bind(2, key);
    if (!select->step()) return std::nullopt;
    id = select->column_int(0);
    select->reset();
  }
  return id;
}

std::optional<std::int64_t> NodeStore::ensure(const Path& path) {
  auto insert = db_.cached("INSERT OR IGNORE INTO nodes (parent, key) VALUES (?1, ?2)");
  auto select = db_.cached("SELECT id FROM nodes WHERE parent = ?1 AND key = ?2");
  // A node that gains children stops being a plain value, as in any tree of
  // objects: the value it held is replaced.
  auto clear = db_.cached("UPDATE nodes SET kind = NULL, value = NULL WHERE id = ?1");
  std::int64_t id = kRoot;
  for (const auto& key : path) {
    if (!clear->bind(1, id).run()) return std::nullopt;
    if (!insert->bind(1, id).bind(2, key).run()) return std::nullopt;
    select->bind(1, id).bind(2, key);
    if (!select->step()) return std::nullopt;
    id = select->column_int(0);
    select->reset();
  }
  return id;
}

std::optional<DataSnapshot> NodeStore::load(std::int64_t id, std::string key, std::string& error) {
  // Without recursion, so no depth of tree can overflow the stack: list the
  // nodes top-down, then build the snapshots bottom-up.
  struct Node {
    std::string key;
    std::optional<Value> value;
    std::vector<std::size_t> children;  // indexes into `nodes`
    int depth = 0;
  };
  std::vector<Node> nodes;
  std::vector<std::int64_t> ids;
  std::unordered_set<std::int64_t> seen;
  auto select = db_.cached("SELECT kind, value FROM nodes WHERE id = ?1");
  auto children = db_.cached("SELECT id, key FROM nodes WHERE parent = ?1 ORDER BY key");
  nodes.push_back(Node{std::move(key), std::nullopt, {}});
  ids.push_back(id);
  seen.insert(id);
  for (std::size_t at = 0; at < nodes.size(); ++at) {
    select->bind(1, ids[at]);
    if (select->step()) nodes[at].value = decode(*select, 0, 1);
    select->reset();
    children->bind(1, ids[at]);
    while (children->step()) {
      const std::int64_t child = children->column_int(0);
      if (!seen.insert(child).second) {
        children->reset();
        error =
            "the cloud database is damaged: node " + std::to_string(child) + " is its own ancestor";
        return std::nullopt;
      }
      const int depth = nodes[at].depth + 1;
      if (depth > kMaxDepth) {
        children->reset();
        error = "the cloud database is nested more than " + std::to_string(kMaxDepth) +
                " levels deep here; it is not read";
        return std::nullopt;
      }
      nodes[at].children.push_back(nodes.size());
      nodes.push_back(Node{children->column_text(1), std::nullopt, {}, depth});
      ids.push_back(child);
    }
    if (children->failed()) {
      error = children->error().message;
      return std::nullopt;
    }
    children->reset();
  }
  // Children always come after their parent, so building from the end
  // finds every child done.
  std::vector<DataSnapshot> built(nodes.size());
  for (std::size_t at = nodes.size(); at-- > 0;) {
    std::vector<DataSnapshot> kids;
    kids.reserve(nodes[at].children.size());
    for (const std::size_t child : nodes[at].children) {
      if (built[child].exists()) kids.push_back(std::move(built[child]));
    }
    built[at] = DataSnapshot(std::move(nodes[at].key), std::move(nodes[at].value), std::move(kids));
  }
  return std::move(built[0]);
}

std::optional<DataSnapshot> NodeStore::read(const Path& path, std::string& error) {
  std::string key = path.empty() ? std::string() : path.back();
  const auto id = find(path);
  if (!id) return DataSnapshot(std::move(key), std::nullopt);
  return load(*id, std::move(key), error);
}

bool NodeStore::set_value(std::int64_t id, const Value& value) {
  auto update = db_.cached("UPDATE nodes SET kind = ?2, value = ?3 WHERE id = ?1");
  update->bind(1, id).bind(2, Value::stored_kind_code(value.kind()));
  switch (value.kind()) {
    case Value::Kind::Text:
      update->bind(3, value.as_text());
      break;
    case Value::Kind::Integer:
      update->bind(3, value.as_integer());
      break;
    case Value::Kind::Float:
    case Value::Kind::Double:
      update->bind(3, value.as_number());
      break;
    case Value::Kind::Bool:
      update->bind(3, value.as_bool() ? 1 : 0);
      break;
  }
  return update->run();
}

bool NodeStore::delete_below(std::int64_t id) {
  auto erase = db_.cached(
      "WITH RECURSIVE below(id) AS ("
      "  SELECT id FROM nodes WHERE parent = ?1"
      "  UNION SELECT nodes.id FROM nodes JOIN below ON nodes.parent = below.id)"
      "DELETE FROM nodes WHERE id IN below");
  return erase->bind(1, id).run();
}

bool NodeStore::remove(const Path& path) {
  auto id = find(path);
  if (!id) return true;
  if (!delete_below(*id)) return false;
  if (*id == kRoot) {
    auto clear = db_.cached("UPDATE nodes SET kind = NULL, value = NULL WHERE id = 1");
    return clear->run();
  }
  // Drop the node, then every ancestor left with neither value nor children.
  auto parent_of = db_.cached("SELECT parent FROM nodes WHERE id = ?1");
  auto erase_if_empty = db_.cached(
      "DELETE FROM nodes WHERE id = ?1 AND id <> 1 AND kind IS NULL AND "
      "NOT EXISTS (SELECT 1 FROM nodes AS c WHERE c.parent = ?1)");
  auto erase = db_.cached("DELETE FROM nodes WHERE id = ?1");
  std::int64_t current = *id;
  parent_of->bind(1, current);
  std::int64_t parent = parent_of->step() ? parent_of->column_int(0) : kRoot;
  parent_of->reset();
  if (!erase->bind(1, current).run()) return false;
  while (parent != kRoot) {
    current = parent;
    parent_of->bind(1, current);
    parent = parent_of->step() ? parent_of->column_int(0) : kRoot;
    parent_of->reset();
    if (!erase_if_empty->bind(1, current).run()) return false;
    if (db_.changes() == 0) break;  // still in use: so is everything above it
  }
  return true;
}

std::optional<sqlite::Error> NodeStore::apply(const std::vector<Write>& writes) {
  if (db_.read_only()) return sqlite::Error{SQLITE_READONLY, "the file is open read-only"};
  sqlite::Transaction transaction(db_);
  if (!transaction.open()) return transaction.error();
  for (const auto& write : writes) {
    if (write.value) {
      const auto id = ensure(write.path);
      if (!id || !delete_below(*id) || !set_value(*id, *write.value)) return db_.last_error();
    } else if (!remove(write.path)) {
      return db_.last_error();
    }
  }
  if (!transaction.commit()) return transaction.error();
  return std::nullopt;
}

std::int64_t NodeStore::data_version() {
  auto pragma = db_.cached("PRAGMA data_version");
  return pragma->step() ? pragma->column_int(0) : -1;
}

}  // namespace services::cloud
