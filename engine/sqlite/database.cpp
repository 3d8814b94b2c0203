/*
 * Wraps SQLite connections, prepared statements and transactions in owning types that report
 * failures as values instead of throwing. A Database opens the connection and keeps prepared
 * statements by their SQL text; cached() lends one out through a CachedStatement, which resets it
 * and ends the loan when destroyed. A Statement remembers its first failed bind or step and
 * refuses to step until reset. A Transaction rolls back on destruction unless commit() succeeded.
 */
#include "engine/sqlite/database.h"

#include <sqlite3.h>

#include <utility>

#include "engine/core/store_sync.h"

namespace engine::sqlite {

bool is_busy(int code) {
  // The low byte of an extended result code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and
  // 517 & 0xFF is 5, SQLITE_BUSY.
  const int primary = code & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool is_damage(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

bool is_unwritable(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_READONLY || primary == SQLITE_FULL || primary == SQLITE_IOERR ||
         primary == SQLITE_CANTOPEN || primary == SQLITE_PERM;
}

// ---- Statement ----

Statement::Statement(Database& db, std::string_view sql) : db_(db.handle()) {
  // The statement keeps the raw connection handle, not the Database, so moving the Database does
  // not invalidate it.
  if (!db_) {
    failed_ = true;
    error_ = {SQLITE_MISUSE, "no database"};
    return;
  }
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    fail(sqlite3_extended_errcode(db_));
  }
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      failed_(other.failed_),
      error_(std::move(other.error_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
    failed_ = other.failed_;
    error_ = std::move(other.error_);
  }
  return *this;
}

// The message is the connection's latest one, so this must run before another SQLite call on the
// same connection replaces it.
void Statement::fail(int code) {
  failed_ = true;
  error_.code = code;
  error_.message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
}

// SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before step(). A
// failure is only recorded, which lets binds be chained; the following step() then returns false.
// Indexes start at 1.
Statement& Statement::bind(int index, std::string_view text) {
  if (stmt_) {
    const int rc = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                     SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) fail(rc);
  }
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (stmt_) {
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK) fail(rc);
  }
  return *this;
}

Statement& Statement::bind(int index, double value) {
  if (stmt_) {
    const int rc = sqlite3_bind_double(stmt_, index, value);
    if (rc != SQLITE_OK) fail(rc);
  }
  return *this;
}

Statement& Statement::bind_null(int index) {
  if (stmt_) {
    const int rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK) fail(rc);
  }
  return *this;
}

// False means either that the rows have ended or that something failed; failed() tells the two
// apart.
bool Statement::step() {
  if (!stmt_ || failed_) return false;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) fail(rc);
  return false;
}

// Steps once, ignoring any row, and leaves the statement reset with its bindings cleared, so
// values must be bound again before the next run. The error is moved out first because reset()
// wipes it, then put back for the caller to read. A prepared statement is usable again after a
// failure, so its result is the return value, not failed().
bool Statement::run() {
  step();
  const bool ok = !failed_;
  Error error = std::move(error_);
  reset();
  if (!ok) {
    failed_ = stmt_ == nullptr;  // a statement that never prepared stays failed
    error_ = std::move(error);
  }
  return ok;
}

void Statement::reset() {
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  // sqlite3_reset() alone keeps the bound values, which would carry over into the next use.
  sqlite3_clear_bindings(stmt_);
  failed_ = false;
  error_ = {};
}

ColumnType Statement::column_type(int column) const {
  return static_cast<ColumnType>(sqlite3_column_type(stmt_, column));
}

std::int64_t Statement::column_int(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

double Statement::column_double(int column) const {
  return sqlite3_column_double(stmt_, column);
}

std::string Statement::column_text(int column) const {
  // The text is fetched before its length, so the byte count is that of the UTF-8 form. Using the
  // count keeps embedded zero bytes, and NULL becomes an empty string.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (!text) return {};
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::string Statement::column_blob(int column) const {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
  if (!bytes) return {};
  return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

// ---- CachedStatement ----

CachedStatement::CachedStatement(std::unique_ptr<Statement> owned)
    : statement_(owned.get()), owned_(std::move(owned)) {}

// The source is left with null pointers, so its destructor neither resets the statement nor ends
// the loan early.
CachedStatement::CachedStatement(CachedStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)),
      in_use_(std::exchange(other.in_use_, nullptr)),
      owned_(std::move(other.owned_)) {}

// The reset comes before the flag is cleared, so the next borrower finds no open cursor or old
// bindings. For a cached statement both pointers lead into the Database's cache, so the handle
// must be gone before close() empties it.
CachedStatement::~CachedStatement() {
  if (statement_) statement_->reset();
  if (in_use_) *in_use_ = false;
}

// ---- Database ----

std::optional<Database> Database::open(const std::filesystem::path& file,
                                       std::chrono::milliseconds busy_timeout, Error& error,
                                       Access access) {
  sqlite3* db = nullptr;
  // SQLITE_OPEN_NOMUTEX turns off SQLite's own locking of the connection, so two threads must not
  // use it at the same time.
  int flags = (access == Access::ReadWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                           : SQLITE_OPEN_READONLY) |
              SQLITE_OPEN_NOMUTEX;
  std::string name = file.string();
  if (access == Access::Immutable) {
    // As a URI, every byte that could end the path or start a parameter escaped.
    std::string uri = "file:";
    for (const char c : name) {
      // Unsigned, because a negative char would break the range tests and index kHex out of
      // bounds. As an example, '?' is 0x3F and becomes "%3F".
      const auto byte = static_cast<unsigned char>(c);
      if (byte == '%' || byte == '?' || byte == '#' || byte < 0x20 || byte >= 0x7F) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        uri += '%';
        uri += kHex[byte >> 4];
        uri += kHex[byte & 0xF];
      } else {
        uri += c;
      }
    }
    // With immutable=1 SQLite takes no locks and does not look for changes, so the file must not
    // be modified while it is open.
    name = uri + "?immutable=1";
    flags |= SQLITE_OPEN_URI;
  }
  const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the error and must be closed; the
    // message is copied first because it belongs to that handle.
    error.code = db ? sqlite3_extended_errcode(db) : rc;
    error.message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return std::nullopt;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, static_cast<int>(busy_timeout.count()));
  return Database(db);
}

Database::~Database() {
  close();
}

Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), cache_(std::move(other.cache_)) {
  other.cache_.clear();
}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
    other.cache_.clear();
  }
  return *this;
}

// A second call finds an empty cache and a null handle and does nothing.
void Database::close() {
  // Statements first: a connection closes only once they are finalized.
  cache_.clear();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool Database::exec(std::string_view sql, Error* error) {
  if (!db_) {
    if (error) *error = {SQLITE_MISUSE, "no database"};
    return false;
  }
  char* message = nullptr;
  // sqlite3_exec() needs a terminating zero, which a string_view does not promise.
  const std::string text(sql);
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    if (error) {
      error->code = sqlite3_extended_errcode(db_);
      error->message = message ? message : sqlite3_errstr(rc);
    }
    sqlite3_free(message);
    return false;
  }
  return true;
}

bool Database::exec(std::string_view sql, std::string* error) {
  Error e;
  if (exec(sql, &e)) return true;
  if (error) *error = std::move(e.message);
  return false;
}

// Opening does not read the file's contents, so this query makes SQLite load the header and
// schema; a file that is no database fails here.
bool Database::check_readable(Error& error) {
  return exec("SELECT count(*) FROM sqlite_master", &error);
}

// Entries live on the heap, so the pointers handed out survive growth of the cache and a move of
// the Database.
CachedStatement Database::cached(std::string_view sql) {
  auto found = cache_.find(sql);
  if (found == cache_.end()) {
    auto entry = std::make_unique<Cached>();
    entry->statement = Statement(*this, sql);
    // A statement that fails to prepare is handed over with its error but not cached, so a later
    // call tries again, perhaps after the table was created.
    if (!entry->statement.ok())
      return CachedStatement(std::make_unique<Statement>(std::move(entry->statement)));
    found = cache_.emplace(std::string(sql), std::move(entry)).first;
  }
  Cached& entry = *found->second;
  // Lent out already (a store reading inside its own loop): a statement of
  // its own for this use.
  if (entry.in_use) return CachedStatement(std::make_unique<Statement>(*this, sql));
  entry.in_use = true;
  return CachedStatement(&entry.statement, &entry.in_use);
}

std::optional<int> Database::user_version(Error* error) {
  Statement pragma(*this, "PRAGMA user_version");
  if (pragma.step()) return static_cast<int>(pragma.column_int(0));
  if (error) *error = pragma.failed() ? pragma.error() : last_error();
  return std::nullopt;
}

bool Database::read_only() const {
  // This can be true even after a ReadWrite open, since SQLite falls back to reading when the file
  // is write-protected.
  return db_ && sqlite3_db_readonly(db_, "main") == 1;
}

Error Database::last_error() const {
  if (!db_) return {SQLITE_MISUSE, "no database"};
  return {sqlite3_extended_errcode(db_), sqlite3_errmsg(db_)};
}

int Database::changes() const {
  return db_ ? sqlite3_changes(db_) : 0;
}

// ---- Transaction ----

Transaction::Transaction(Database& db, Kind kind) : db_(db) {
  // BEGIN IMMEDIATE takes the write lock now, so a busy database shows up here rather than at a
  // later write. When BEGIN fails, as it does inside another transaction, open_ stays false and
  // the destructor leaves the outer transaction alone.
  open_ = db_.exec(kind == Kind::Immediate ? "BEGIN IMMEDIATE" : "BEGIN", &error_);
}

Transaction::~Transaction() {
  rollback();
}

bool Transaction::commit() {
  if (!open_) return false;
  // A failed COMMIT leaves open_ true, so the caller can try again or let the destructor roll
  // back.
  if (!db_.exec("COMMIT", &error_)) return false;
  open_ = false;
  note_store_written();
  return true;
}

void Transaction::rollback() {
  if (!open_) return;
  // The result is ignored because SQLite may already have rolled back by itself after an error,
  // and ROLLBACK then fails.
  db_.exec("ROLLBACK");
  open_ = false;
}

}  // namespace engine::sqlite
