/*
 * Keeps reports that still await a server's acknowledgement in memory, with a SQLite file trailing
 * behind. Outbox forwards each call to Store, which changes a vector of entries under the writer's
 * mutex and records the change by key in queued_. The background writer moves that batch to
 * taken_, writes it in one transaction and settles it, so a failed batch goes back to queued_. At
 * construction the file's rows are read before the writer starts, so reports from an earlier run
 * come ahead of new ones.
 */
#include "services/cloud/outbox.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <utility>

#include "engine/sqlite/database.h"
#include "engine/sqlite/store_file.h"

namespace services::cloud {

namespace sqlite = engine::sqlite;

namespace {

// Built once, on the first call. A column added here also needs its place in the SELECT of open()
// and in the upsert of write_taken(), which number their columns by hand.
const sqlite::Schema& schema() {
  static const sqlite::Schema kSchema{
      {"CREATE TABLE IF NOT EXISTS outbox ("
       "  key TEXT PRIMARY KEY,"
       "  seq INTEGER NOT NULL,"
       "  target TEXT NOT NULL,"
       "  kind TEXT NOT NULL,"
       "  body TEXT NOT NULL,"
       "  blob BLOB,"
       "  created_ms INTEGER NOT NULL)"},
      {{"outbox", {"key", "seq", "target", "kind", "body", "blob", "created_ms"}}}};
  return kSchema;
}

}  // namespace

// The memory copy and the writer that keeps the file like it.
class Outbox::Store final : public sqlite::WriteTarget {
 public:
  explicit Store(const std::filesystem::path& file)
      : file_(file),
        writer_(*this, {"Outbox", file.string(), std::chrono::milliseconds(50),
                        std::chrono::milliseconds(5000)}) {
    // Without a path the writer never starts, so every later use of queued_ or the writer's queue
    // is guarded by the same test.
    if (file_.empty()) return;
    std::string why_not;
    // A failed open does not stop the outbox: entries are still accepted in memory, and
    // write_taken() tries the file again.
    if (!open(why_not, true)) writer_.fail_at_start(why_not);
    writer_.start();
  }
  ~Store() override { writer_.stop(); }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  void put(Entry entry) {
    std::lock_guard lock(writer_.mutex());
    // A linear search by key. A replaced entry keeps its seq and its position; a new one takes the
    // next seq and goes to the end, which keeps the vector in seq order.
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Held& h) { return h.entry.key == entry.key; });
    Held* held = nullptr;
    if (found != entries_.end()) {
      found->entry = std::move(entry);
      held = &*found;
    } else {
      entries_.push_back({++last_seq_, std::move(entry)});
      held = &entries_.back();
    }
    if (file_.empty()) return;
    // The map holds one state per key, a copy of the newest, so two puts of the same key before a
    // write cost one row write.
    queued_[held->entry.key] = *held;
    writer_.queued_locked();
  }

  void acknowledge(const std::vector<std::string>& keys) {
    std::lock_guard lock(writer_.mutex());
    bool changed = false;
    for (const auto& key : keys) {
      const auto found = std::find_if(entries_.begin(), entries_.end(),
                                      [&](const Held& h) { return h.entry.key == key; });
      // A key that is not held, such as one acknowledged twice, is skipped and queues no work.
      if (found == entries_.end()) continue;
      entries_.erase(found);
      // An empty optional means delete the row. It replaces a put still queued for the key; if
      // that put never reached the file, the DELETE simply matches nothing.
      if (!file_.empty()) queued_[key] = std::nullopt;
      changed = true;
    }
    if (changed && !file_.empty()) writer_.queued_locked();
  }

  std::vector<Entry> waiting(std::string_view kind, std::string_view target) const {
    // The entries are copied out, so the caller can send them without holding the mutex that put()
    // needs.
    std::lock_guard lock(writer_.mutex());
    std::vector<Entry> out;
    for (const auto& held : entries_)
      if (held.entry.kind == kind && held.entry.target == target) out.push_back(held.entry);
    return out;
  }

  std::size_t size(std::string_view kind) const {
    std::lock_guard lock(writer_.mutex());
    if (kind.empty()) return entries_.size();
    return static_cast<std::size_t>(std::count_if(
        entries_.begin(), entries_.end(), [&](const Held& h) { return h.entry.kind == kind; }));
  }

  bool flush(std::chrono::milliseconds deadline) {
    return file_.empty() || writer_.wait_written(deadline);
  }

  // ---- the writer's side ----

  bool take_queued() override {
    if (queued_.empty()) return false;
    // Emptying queued_ into taken_ lets put() and acknowledge() go on collecting changes while
    // this batch is written.
    taken_ = std::exchange(queued_, {});
    return true;
  }

  bool write_taken(sqlite::Error& error) override {
    // After a failed open db_ is still empty, so each write attempt opens the file again. It
    // passes load as false because the memory copy is already the newer one.
    if (!db_ || db_->read_only()) {
      std::string why_not;
      if (!open(why_not, false)) {
        error.message = why_not;
        return false;
      }
    }
    sqlite::Transaction transaction(*db_);
    if (!transaction.open()) {
      error = transaction.error();
      return false;
    }
    auto upsert = db_->cached(
        "INSERT INTO outbox (key, seq, target, kind, body, blob, created_ms)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (key) DO UPDATE SET"
        " seq = excluded.seq, target = excluded.target, kind = excluded.kind,"
        " body = excluded.body, blob = excluded.blob, created_ms = excluded.created_ms");
    auto remove = db_->cached("DELETE FROM outbox WHERE key = ?1");
    for (const auto& [key, held] : taken_) {
      bool ok = false;
      if (held) {
        const Entry& e = held->entry;
        upsert->bind(1, e.key).bind(2, held->seq).bind(3, e.target).bind(4, e.kind);
        upsert->bind(5, e.body).bind(6, e.blob).bind(7, e.created_ms);
        ok = upsert->run();
        if (!ok) error = upsert->error();
      } else {
        remove->bind(1, key);
        ok = remove->run();
        if (!ok) error = remove->error();
      }
      // Leaves before the commit, so a batch is recorded whole or handed back whole by
      // settle_taken().
      if (!ok) return false;
    }
    if (!transaction.commit()) {
      error = transaction.error();
      return false;
    }
    return true;
  }

  void settle_taken(bool ok) override {
    if (!ok) {
      // What came meanwhile is newer than what was taken.
      for (auto& [key, held] : taken_) queued_.try_emplace(key, std::move(held));
    }
    taken_.clear();
  }

 private:
  struct Held {
    std::int64_t seq = 0;
    Entry entry;
  };

  // Opens the file (again); at the start also reads what it holds. False
  // with the reason when it cannot be written.
  bool open(std::string& why_not, bool load) {
    const sqlite::StoreOptions options{std::chrono::milliseconds(2000), sqlite::OnDamage::MoveAside,
                                       "Outbox", "with nothing waiting", &schema()};
    auto opened = sqlite::open_store(file_, options);
    if (!opened.db) {
      why_not = opened.reason;
      return false;
    }
    // Reading comes before the read-only test below, so entries in a file that cannot be written
    // still reach memory and can be sent.
    if (load) {
      sqlite::Statement rows(*opened.db,
                             "SELECT seq, key, target, kind, body, blob, created_ms FROM outbox"
                             " ORDER BY seq");
      std::lock_guard lock(writer_.mutex());
      while (rows.step()) {
        Held held{
            rows.column_int(0),
            {rows.column_text(1), rows.column_text(2), rows.column_text(3), rows.column_text(4),
             rows.column_is_null(5) ? "" : rows.column_blob(5), rows.column_int(6)}};
        // Numbering continues after the highest seq on file: with rows 3 and 7 loaded, the next
        // new entry gets 8.
        last_seq_ = std::max(last_seq_, held.seq);
        entries_.push_back(std::move(held));
      }
    }
    if (opened.status == sqlite::OpenedStore::Status::ReadOnly) {
      why_not = file_.string() + " is read-only (" + opened.reason + ")";
      return false;
    }
    opened.db->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    // Reached only for a writable file, after the early returns above.
    db_ = std::move(opened.db);
    return true;
  }

  const std::filesystem::path file_;
  // Writer thread only.
  std::optional<sqlite::Database> db_;
  // Under the writer's mutex.
  std::vector<Held> entries_;
  std::int64_t last_seq_ = 0;
  std::map<std::string, std::optional<Held>> queued_;  // by key: kept, or gone
  std::map<std::string, std::optional<Held>> taken_;   // being written
  // Last, so its thread stops before the rest goes.
  mutable sqlite::BackgroundWriter writer_;
};

// The store is built from the member, since the parameter has been moved from by then; this relies
// on file_ being declared before store_.
Outbox::Outbox(std::filesystem::path file)
    : file_(std::move(file)), store_(std::make_unique<Store>(file_)) {}

// Defined here because unique_ptr needs the complete Store to delete it, and the header only
// declares that class.
Outbox::~Outbox() = default;

std::string Outbox::new_key() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device device;
  std::string key;
  key.reserve(32);
  for (int i = 0; i < 4; ++i) {
    std::uint32_t bits = device();
    // Each 32-bit draw gives eight digits, lowest four bits first: 0x1234abcd becomes "dcba4321".
    // Four draws fill the 32 reserved characters.
    for (int d = 0; d < 8; ++d, bits >>= 4) key += kHex[bits & 15];
  }
  return key;
}

void Outbox::put(Entry entry) {
  store_->put(std::move(entry));
}

void Outbox::acknowledge(const std::vector<std::string>& keys) {
  store_->acknowledge(keys);
}

std::vector<Outbox::Entry> Outbox::waiting(std::string_view kind, std::string_view target) const {
  return store_->waiting(kind, target);
}

std::size_t Outbox::size(std::string_view kind) const {
  return store_->size(kind);
}

bool Outbox::flush(std::chrono::milliseconds deadline) {
  return store_->flush(deadline);
}

}  // namespace services::cloud
