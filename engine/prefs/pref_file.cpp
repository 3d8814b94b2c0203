#include "engine/prefs/pref_file.h"

#include <sqlite3.h>

#include <chrono>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/std_compat.h"
#include "engine/sqlite/store_file.h"

namespace engine {
namespace {

// Kinds as stored in the `kind` column. A float is kept as its bit pattern,
// so every value (NaN payloads and -0 included) comes back exactly.
enum StoredKind : int { kInt = 0, kFloat = 1, kText = 2 };

using sqlite::ColumnType;
using sqlite::Verdict;

// The value of a row, unless it is not one we wrote.
std::optional<PrefValue> decode(const sqlite::Statement& row, int kind_column) {
  const auto kind = static_cast<std::int32_t>(row.column_int(kind_column));
  const ColumnType type = row.column_type(kind_column + 1);
  const std::int64_t number = row.column_int(kind_column + 1);
  if (kind == kInt && type == ColumnType::Integer && number >= INT32_MIN && number <= INT32_MAX)
    return PrefValue(static_cast<std::int32_t>(number));
  if (kind == kFloat && type == ColumnType::Integer && number >= 0 && number <= UINT32_MAX)
    return PrefValue(engine::bit_cast<float>(static_cast<std::uint32_t>(number)));
  if (kind == kText && (type == ColumnType::Text || type == ColumnType::Blob))
    return PrefValue(row.column_blob(kind_column + 1));
  return std::nullopt;
}

Verdict damage_or_failure(const sqlite::Error& error, std::string& reason) {
  reason = error.message;
  return sqlite::is_damage(error.code) ? Verdict::Damaged : Verdict::Failed;
}

// Whether the file (already found intact) is a store of ours; fills
// `loaded` when so.
Verdict check_and_load(sqlite::Database& db, PrefMap& loaded, std::string& reason) {
  bool has_table = false;
  {
    // Asked the way SQLite resolves the name (case-insensitively, from its
    // parsed schema), so a schema row spelt "tabLe" or "pRefs" is the table
    // the saves will write to, not a missing one.
    sqlite::Statement table(db, "SELECT 1 FROM pragma_table_info('prefs')");
    has_table = table.step();
    if (table.failed()) return damage_or_failure(table.error(), reason);
  }
  if (!has_table) return Verdict::Good;

  sqlite::Statement rows(db, "SELECT key, kind, value FROM prefs");
  if (!rows.ok()) {
    // A "prefs" table of another shape: not a file we wrote.
    reason = rows.error().message;
    return Verdict::Damaged;
  }
  while (rows.step()) {
    // A row we did not write is left alone in the file.
    if (auto value = decode(rows, 1)) loaded[rows.column_blob(0)] = std::move(*value);
  }
  if (rows.failed()) {
    loaded.clear();
    return damage_or_failure(rows.error(), reason);
  }
  return Verdict::Good;
}

}  // namespace

void PrefChanges::merge(PrefChanges later) {
  if (later.clear) {
    *this = std::move(later);
    return;
  }
  for (auto& [key, change] : later.keys) {
    const auto found = keys.find(key);
    if (found == keys.end() || change.replaces) {
      keys.insert_or_assign(key, std::move(change));
    } else if (found->second.replaces) {
      // Updates on a value already known: the result replaces it.
      for (const PrefUpdate& update : change.updates) update(found->second.value);
    } else {
      for (PrefUpdate& update : change.updates) found->second.updates.push_back(std::move(update));
    }
  }
}

PrefFile::Opened PrefFile::open(const std::filesystem::path& file, PrefMap& loaded) {
  loaded.clear();
  Opened out;
  const std::filesystem::path folder = file.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder)) {
      if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
      out.why_not = "cannot use the data folder " + folder.string() + ": " + ec.message();
      return out;
    }
  }

  static const sqlite::Schema schema{
      {"CREATE TABLE IF NOT EXISTS prefs ("
       "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)"},
      {{"prefs", {"key", "kind", "value"}}}};
  const sqlite::StoreOptions options{std::chrono::milliseconds(1000), sqlite::OnDamage::MoveAside,
                                     "Preferences", "with empty preferences", &schema};
  sqlite::OpenedStore opened =
      sqlite::open_store(file, options, [&](sqlite::Database& db, std::string& reason) {
        loaded.clear();
        return check_and_load(db, loaded, reason);
      });
  using Status = sqlite::OpenedStore::Status;
  switch (opened.status) {
    case Status::Opened:
      out.loaded = true;
      break;
    case Status::ReadOnly:
      out.loaded = true;
      out.why_not = file.string() + " is read-only (" + opened.reason + ")";
      break;
    case Status::CannotOpen:
    case Status::CannotRead:
      loaded.clear();
      out.why_not = "cannot open " + file.string() + " (" + opened.reason + ")";
      return out;
    case Status::Damaged:
      loaded.clear();
      out.why_not = file.string() + " is damaged (" + opened.reason +
                    ") and could not be set aside; it is left untouched";
      return out;
  }
  out.file = std::unique_ptr<PrefFile>(new PrefFile(std::move(*opened.db)));
  return out;
}

bool PrefFile::write(const PrefChanges& changes, sqlite::Error& error) {
  if (db_.read_only()) {
    error = {SQLITE_READONLY, "the file is open read-only"};
    return false;
  }
  sqlite::Transaction transaction(db_);
  if (!transaction.open()) {
    error = transaction.error();
    return false;
  }
  if (changes.clear && !db_.exec("DELETE FROM prefs", &error)) return false;

  for (const auto& [key, change] : changes.keys) {
    std::optional<PrefValue> value = change.value;
    if (!change.replaces) {
      // Read under the write lock the transaction holds, so no other
      // writer's change comes between this read and the write.
      auto read = db_.cached("SELECT kind, value FROM prefs WHERE key = ?1");
      read->bind(1, key);
      if (read->step()) value = decode(*read, 0);
      if (read->failed()) {
        error = read->error();
        return false;
      }
      read->reset();
      for (const PrefUpdate& update : change.updates) update(value);
    }
    if (!value) {
      auto remove = db_.cached("DELETE FROM prefs WHERE key = ?1");
      if (!remove->bind(1, key).run()) {
        error = remove->error();
        return false;
      }
      continue;
    }
    auto upsert = db_.cached("INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)");
    upsert->bind(1, key);
    const PrefValue& v = *value;
    if (const auto* i = std::get_if<std::int32_t>(&v)) {
      upsert->bind(2, kInt).bind(3, *i);
    } else if (const auto* f = std::get_if<float>(&v)) {
      upsert->bind(2, kFloat).bind(3,
                                   static_cast<std::int64_t>(engine::bit_cast<std::uint32_t>(*f)));
    } else {
      upsert->bind(2, kText).bind(3, std::get<std::string>(v));
    }
    if (!upsert->run()) {
      error = upsert->error();
      return false;
    }
  }

  if (!transaction.commit()) {
    error = transaction.error();
    return false;
  }
  return true;
}

}  // namespace engine
