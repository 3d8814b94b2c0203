/*
 * Wraps SQLite's C handles in owning objects and turns its result codes into booleans and sticky
 * flags. A Connection owns the database handle; a Statement borrows that handle, compiles one
 * statement on it and owns the result. A caller binds, steps and reads columns, then resets before
 * binding again. A failure in prepare, bind or step sets the statement's flag, which stops further
 * steps.
 */
#include "services/sqlite/connection.h"

#include <sqlite3.h>

#include <utility>

namespace services::sqlite {

Connection::~Connection() {
  // With close_v2, SQLite keeps the handle alive until its last statement is finalized, so a
  // Statement may outlive its Connection.
  if (db_) sqlite3_close_v2(db_);
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    if (db_) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

std::optional<Connection> Connection::open(const std::string& path, std::string& error) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // The message belongs to the handle, so it is copied before the close; the handle is null only
    // when SQLite could not allocate it.
    error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (db) sqlite3_close_v2(db);
    return std::nullopt;
  }
  // Another process (the operator tool, a second game) may hold the write
  // lock for a moment; wait for it instead of failing the call.
  sqlite3_busy_timeout(db, 2000);
  // From here the object owns the handle, so the early return below closes it.
  Connection connection(db);
  // A directory or a file that is not a database opens lazily and fails on
  // first use, so touch the schema once here to find out now.
  if (!connection.exec("SELECT count(*) FROM sqlite_master", &error)) return std::nullopt;
  return connection;
}

bool Connection::exec(std::string_view sql, std::string* error) {
  char* message = nullptr;
  // sqlite3_exec needs a terminated string, which a string_view does not promise.
  const std::string text(sql);
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    if (error) *error = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return false;
  }
  return true;
}

int Connection::changes() const {
  return db_ ? sqlite3_changes(db_) : 0;
}

std::string Connection::last_error() const {
  return db_ ? sqlite3_errmsg(db_) : "no database";
}

Statement::Statement(Connection& connection, std::string_view sql) : db_(connection.handle()) {
  if (!db_ || sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
                  SQLITE_OK) {
    stmt_ = nullptr;
    failed_ = true;
  }
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go right after the
  // call.
  if (stmt_ && sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                 SQLITE_TRANSIENT) != SQLITE_OK)
    failed_ = true;
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (stmt_ && sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) failed_ = true;
  return *this;
}

Statement& Statement::bind(int index, double value) {
  if (stmt_ && sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) failed_ = true;
  return *this;
}

Statement& Statement::bind_null(int index) {
  if (stmt_ && sqlite3_bind_null(stmt_, index) != SQLITE_OK) failed_ = true;
  return *this;
}

bool Statement::step() {
  // A failed bind stops the statement here, so it never runs with a parameter missing.
  if (!stmt_ || failed_) return false;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) failed_ = true;
  return false;
}

bool Statement::run() {
  step();
  // Read before reset(), which clears the flag and the bindings; each run needs its values bound
  // again.
  const bool ok = !failed_;
  reset();
  return ok;
}

void Statement::reset() {
  // A statement that never compiled keeps its failed flag, so run() goes on returning false.
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  failed_ = false;
}

int Statement::column_type(int column) const {
  return sqlite3_column_type(stmt_, column);
}

bool Statement::column_is_null(int column) const {
  return column_type(column) == SQLITE_NULL;
}

std::int64_t Statement::column_int(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

double Statement::column_double(int column) const {
  return sqlite3_column_double(stmt_, column);
}

std::string Statement::column_text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (!text) return {};
  // The byte count is asked for after the text, once any conversion is done, and it keeps embedded
  // zero bytes.
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

}  // namespace services::sqlite
