#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// The one SQLite helper every store uses: a connection with a busy timeout,
// prepared statements (cached where a store runs the same SQL again and
// again) and transactions that roll back unless committed. Every statement
// goes through bound parameters: nothing from outside ever becomes SQL text.
// A connection and its statements are used by one thread at a time.
namespace engine::sqlite {

// What went wrong: SQLite's extended result code, which tells a busy file
// from a full disk from a damaged one, and its text.
struct Error {
  int code = 0;
  std::string message;
};

// Another connection holds the lock (after the busy timeout ran out).
bool is_busy(int code);
// The file is not a database or is corrupt.
bool is_damage(int code);
// The file or its folder cannot be written (read-only, full, an I/O error):
// worth trying again later, unlike damage.
bool is_unwritable(int code);

class Database;

// Column types as SQLite reports them.
enum class ColumnType { Integer = 1, Float = 2, Text = 3, Blob = 4, Null = 5 };

// One prepared statement; bind by 1-based index, step, read columns by
// 0-based index. A failed bind or step sticks until reset().
class Statement {
 public:
  Statement() = default;
  Statement(Database& db, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind_null(int index);

  // True while a row is available; false when done or on error (see failed()).
  bool step();
  // Steps once and resets, for statements that return no rows. On false,
  // error() says why.
  bool run();
  // Ready to be bound and run again; ends any read the statement holds open.
  void reset();
  bool failed() const { return failed_; }
  // Why the last bind, step or preparation failed.
  const Error& error() const { return error_; }

  ColumnType column_type(int column) const;
  bool column_is_null(int column) const { return column_type(column) == ColumnType::Null; }
  std::int64_t column_int(int column) const;
  double column_double(int column) const;
  std::string column_text(int column) const;
  // The bytes as stored, for text that may hold NULs or for blobs.
  std::string column_blob(int column) const;

 private:
  void fail(int code);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  bool failed_ = false;
  Error error_;
};

// A cached statement lent out for one use: reset when the lease ends, so it
// never keeps a read (and its lock) open between uses.
class CachedStatement {
 public:
  CachedStatement(CachedStatement&& other) noexcept;
  CachedStatement& operator=(CachedStatement&&) = delete;
  CachedStatement(const CachedStatement&) = delete;
  CachedStatement& operator=(const CachedStatement&) = delete;
  ~CachedStatement();

  Statement* operator->() const { return statement_; }
  Statement& operator*() const { return *statement_; }

 private:
  friend class Database;
  CachedStatement(Statement* borrowed, bool* in_use) : statement_(borrowed), in_use_(in_use) {}
  explicit CachedStatement(std::unique_ptr<Statement> owned);

  Statement* statement_ = nullptr;
  bool* in_use_ = nullptr;
  std::unique_ptr<Statement> owned_;
};

// One connection to a file (or ":memory:").
class Database {
 public:
  Database() = default;
  ~Database();
  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens (creating if needed) `file`, or a private in-memory store for
  // ":memory:". While another connection holds the lock, a statement waits
  // up to `busy_timeout` before it fails as busy. Opening reads nothing, so
  // a file that is not a database shows at the first statement (see
  // check_readable() and engine/sqlite/store_file.h). nullopt with `error`
  // filled when it cannot be opened.
  // Immutable: read-only, and the file taken as one no one changes while it
  // is open. For a write-ahead-log file with no -wal or -shm file beside it
  // in a folder that cannot be written, which SQLite reads no other way.
  enum class Access { ReadWrite, ReadOnly, Immutable };
  static std::optional<Database> open(const std::filesystem::path& file,
                                      std::chrono::milliseconds busy_timeout, Error& error,
                                      Access access = Access::ReadWrite);

  bool is_open() const { return db_ != nullptr; }

  // Runs SQL that takes no parameters (schema, pragmas, several statements
  // at once). False on error, with `error` filled when given.
  bool exec(std::string_view sql, Error* error = nullptr);
  bool exec(std::string_view sql, std::string* error);

  // Reads the schema once, so a folder or a file that is not a database
  // fails here rather than at the first write.
  bool check_readable(Error& error);

  // A statement prepared once for this connection and kept until it closes;
  // `sql` is the key. Statements a store runs per frame or per report come
  // from here. Preparation failures are not kept, so the next call retries.
  CachedStatement cached(std::string_view sql);
  Statement prepare(std::string_view sql) { return Statement(*this, sql); }

  // The schema version the store keeps in the file (PRAGMA user_version);
  // nullopt when it cannot be read.
  std::optional<int> user_version(Error* error = nullptr);
  bool read_only() const;

  // The connection's latest error.
  Error last_error() const;
  std::string last_message() const { return last_error().message; }
  // Rows changed by the last statement.
  int changes() const;
  sqlite3* handle() const { return db_; }

 private:
  struct Cached {
    Statement statement;
    bool in_use = false;
  };

  explicit Database(sqlite3* db) : db_(db) {}
  void close();

  sqlite3* db_ = nullptr;
  // Node-based, so a lent statement stays where it is while others are added.
  std::map<std::string, std::unique_ptr<Cached>, std::less<>> cache_;
};

// A transaction that rolls back unless committed, so an early return or an
// exception leaves the file as it was.
class Transaction {
 public:
  enum class Kind {
    Deferred,   // takes the write lock at the first write
    Immediate,  // takes the write lock at once (waiting up to the busy timeout)
  };

  explicit Transaction(Database& db, Kind kind = Kind::Immediate);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // False when it could not begin (the file is locked, read-only...).
  bool open() const { return open_; }
  const Error& error() const { return error_; }
  // True once committed; on false error() says why and the destructor rolls back.
  bool commit();
  void rollback();

 private:
  Database& db_;
  Error error_;
  bool open_ = false;
};

}  // namespace engine::sqlite
