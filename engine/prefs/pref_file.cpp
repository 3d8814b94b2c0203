#include "engine/prefs/pref_file.h"

#include <sqlite3.h>

#include <bit>
#include <ctime>
#include <system_error>

#include "engine/core/log.h"

namespace engine {
namespace {

// Kinds as stored in the `kind` column. A float is kept as its bit pattern,
// so every value (NaN payloads and -0 included) comes back exactly.
enum StoredKind : int { kInt = 0, kFloat = 1, kText = 2 };

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  void bind_text(int index, std::string_view text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void bind_int(int index, std::int64_t v) { sqlite3_bind_int64(stmt_, index, v); }
  // Runs a statement that returns no rows, ready to be bound again.
  int run() {
    const int rc = sqlite3_step(stmt_);
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    return rc;
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

std::string sqlite_message(sqlite3* db) {
  return db ? sqlite3_errmsg(db) : "out of memory";
}

bool is_damage(int rc) {
  const int primary = rc & 0xFF;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string now_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
  return std::string(buf, n);
}

enum class Check { Good, Damaged, Failed };

// Whether the file reads as a healthy store of ours; fills `loaded` when so.
Check check_and_load(sqlite3* db, PrefMap& loaded, std::string& reason) {
  {
    Statement quick(db, "PRAGMA quick_check");
    if (!quick.ok()) {
      reason = sqlite_message(db);
      return is_damage(sqlite3_extended_errcode(db)) ? Check::Damaged : Check::Failed;
    }
    const int rc = sqlite3_step(quick.get());
    if (rc != SQLITE_ROW) {
      reason = sqlite_message(db);
      return is_damage(rc) ? Check::Damaged : Check::Failed;
    }
    const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(quick.get(), 0));
    if (!first || std::string_view(first) != "ok") {
      reason = first ? first : "integrity check failed";
      return Check::Damaged;
    }
  }

  bool has_table = false;
  {
    Statement table(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'prefs'");
    if (!table.ok()) {
      reason = sqlite_message(db);
      return is_damage(sqlite3_extended_errcode(db)) ? Check::Damaged : Check::Failed;
    }
    const int rc = sqlite3_step(table.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      reason = sqlite_message(db);
      return is_damage(rc) ? Check::Damaged : Check::Failed;
    }
    has_table = rc == SQLITE_ROW;
  }
  if (!has_table) return Check::Good;

  Statement rows(db, "SELECT key, kind, value FROM prefs");
  if (!rows.ok()) {
    // A "prefs" table of another shape: not a file we wrote.
    reason = sqlite_message(db);
    return Check::Damaged;
  }
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
    sqlite3_stmt* s = rows.get();
    const auto* key_bytes = static_cast<const char*>(sqlite3_column_blob(s, 0));
    std::string key(key_bytes ? key_bytes : "",
                    static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
    const int kind = sqlite3_column_int(s, 1);
    const int type = sqlite3_column_type(s, 2);
    const sqlite3_int64 number = sqlite3_column_int64(s, 2);
    if (kind == kInt && type == SQLITE_INTEGER && number >= INT32_MIN && number <= INT32_MAX) {
      loaded[std::move(key)] = static_cast<std::int32_t>(number);
    } else if (kind == kFloat && type == SQLITE_INTEGER && number >= 0 && number <= UINT32_MAX) {
      loaded[std::move(key)] = std::bit_cast<float>(static_cast<std::uint32_t>(number));
    } else if (kind == kText && (type == SQLITE_TEXT || type == SQLITE_BLOB)) {
      const auto* text = static_cast<const char*>(sqlite3_column_blob(s, 2));
      loaded[std::move(key)] =
          std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(s, 2)));
    }
    // Any other row was not written by us; it is left alone in the file.
  }
  if (rc != SQLITE_DONE) {
    reason = sqlite_message(db);
    loaded.clear();
    return is_damage(rc) ? Check::Damaged : Check::Failed;
  }
  return Check::Good;
}

bool move_aside(const std::filesystem::path& file, std::filesystem::path& aside) {
  aside = damaged_file_name(file, now_stamp());
  std::error_code ec;
  std::filesystem::rename(file, aside, ec);
  if (ec) return false;
  // A leftover journal belongs to the damaged file; beside a new file it
  // would be replayed into it.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    std::filesystem::path side = file;
    side += suffix;
    if (std::filesystem::exists(side, ec)) {
      std::filesystem::path side_aside = aside;
      side_aside += suffix;
      std::filesystem::rename(side, side_aside, ec);
    }
  }
  return true;
}

sqlite3* open_connection(const std::filesystem::path& file, std::string& reason) {
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    reason = sqlite_message(db);
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 1000);
  return db;
}

}  // namespace

std::filesystem::path damaged_file_name(const std::filesystem::path& file,
                                        const std::string& stamp) {
  std::filesystem::path base = file;
  base += ".damaged-";
  base += stamp;
  std::filesystem::path candidate = base;
  std::error_code ec;
  for (int n = 2;
       std::filesystem::exists(candidate, ec) || std::filesystem::is_symlink(candidate, ec); ++n) {
    candidate = base;
    candidate += '-';
    candidate += std::to_string(n);
  }
  return candidate;
}

PrefFile::~PrefFile() {
  sqlite3_close(db_);
}

std::unique_ptr<PrefFile> PrefFile::open(const std::filesystem::path& file, PrefMap& loaded) {
  loaded.clear();
  const std::filesystem::path folder = file.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder)) {
      if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
      log_error("Preferences: cannot use the data folder " + folder.string() + " (" + ec.message() +
                "); preferences are kept in memory only");
      return nullptr;
    }
  }

  // Two tries: the file as found, then a fresh one once a damaged file is set aside.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string reason;
    sqlite3* db = open_connection(file, reason);
    if (!db) {
      log_error("Preferences: cannot open " + file.string() + " (" + reason +
                "); preferences are kept in memory only");
      return nullptr;
    }
    const Check check = check_and_load(db, loaded, reason);
    if (check == Check::Failed) {
      sqlite3_close(db);
      log_error("Preferences: cannot read " + file.string() + " (" + reason +
                "); preferences are kept in memory only");
      return nullptr;
    }
    if (check == Check::Damaged) {
      sqlite3_close(db);
      loaded.clear();
      std::filesystem::path aside;
      if (attempt > 0 || !move_aside(file, aside)) {
        log_error("Preferences: " + file.string() + " is damaged (" + reason +
                  ") and could not be set aside; it is left untouched and preferences are kept in "
                  "memory only");
        return nullptr;
      }
      log_error("Preferences: " + file.string() + " is damaged (" + reason + "); moved it to " +
                aside.string() + " and started with empty preferences");
      continue;
    }

    if (sqlite3_exec(db,
                     "CREATE TABLE IF NOT EXISTS prefs ("
                     "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
      log_error("Preferences: cannot write " + file.string() + " (" + sqlite_message(db) +
                "); changes are kept in memory only");
      sqlite3_close(db);
      return nullptr;
    }
    return std::unique_ptr<PrefFile>(new PrefFile(db));
  }
  return nullptr;
}

bool PrefFile::write(bool clear_first, const std::set<std::string, std::less<>>& changed,
                     const PrefMap& values, WriteError& error) {
  auto fail = [&](int rc) {
    error.code = rc;
    error.message = sqlite_message(db_);
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  };

  int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    error.code = sqlite3_extended_errcode(db_);
    error.message = sqlite_message(db_);
    return false;
  }
  if (clear_first) {
    rc = sqlite3_exec(db_, "DELETE FROM prefs", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(sqlite3_extended_errcode(db_));
  }

  Statement upsert(db_, "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)");
  Statement remove(db_, "DELETE FROM prefs WHERE key = ?1");
  if (!upsert.ok() || !remove.ok()) return fail(sqlite3_extended_errcode(db_));

  for (const std::string& key : changed) {
    const auto found = values.find(key);
    if (found == values.end()) {
      remove.bind_text(1, key);
      rc = remove.run();
    } else {
      upsert.bind_text(1, key);
      const PrefValue& v = found->second;
      if (const auto* i = std::get_if<std::int32_t>(&v)) {
        upsert.bind_int(2, kInt);
        upsert.bind_int(3, *i);
      } else if (const auto* f = std::get_if<float>(&v)) {
        upsert.bind_int(2, kFloat);
        upsert.bind_int(3, std::bit_cast<std::uint32_t>(*f));
      } else {
        upsert.bind_int(2, kText);
        upsert.bind_text(3, std::get<std::string>(v));
      }
      rc = upsert.run();
    }
    if (rc != SQLITE_DONE) return fail(rc);
  }

  rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fail(sqlite3_extended_errcode(db_));
  return true;
}

}  // namespace engine
