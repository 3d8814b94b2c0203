#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace services::sqlite {

// A thin owner of one SQLite connection. Every statement goes through bound
// parameters: nothing outside the code ever becomes part of the SQL text.
class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens (creating if needed) the file at `path`, or a private in-memory
  // store for ":memory:". On failure returns nullopt and fills `error`.
  static std::optional<Connection> open(const std::string& path, std::string& error);

  // Runs SQL that takes no parameters (schema, pragmas). False on error.
  bool exec(std::string_view sql, std::string* error = nullptr);

  std::string last_error() const;
  // Rows changed by the last statement.
  int changes() const;
  sqlite3* handle() const { return db_; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

// One prepared statement; bind by 1-based index, step, read columns.
class Statement {
 public:
  Statement(Connection& connection, std::string_view sql);
  ~Statement();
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
  // Steps once and resets, for statements that return no rows.
  bool run();
  void reset();
  bool failed() const { return failed_; }

  int column_type(int column) const;  // SQLITE_INTEGER, SQLITE_TEXT, ...
  bool column_is_null(int column) const;
  std::int64_t column_int(int column) const;
  double column_double(int column) const;
  std::string column_text(int column) const;

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  bool failed_ = false;
};

}  // namespace services::sqlite
