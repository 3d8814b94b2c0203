#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A small libpq session for the server stores that keep their own
// connection (the games service, the analytics sink, the operator's tool):
// parameterised statements bounded in time and the schema of the games and
// analytics tables, created and migrated by its version.
namespace services::cloud::pg {

// One finished statement: its rows, or the error and whether the connection
// went with it.
class Result {
 public:
  Result() = default;
  ~Result();
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  Result(Result&& other) noexcept;
  Result& operator=(Result&& other) noexcept;

  bool ok() const { return error.empty(); }
  int rows() const;
  std::string text(int row, int column) const;
  std::int64_t integer(int row, int column) const;
  bool is_null(int row, int column) const;

  std::string error;
  bool lost = false;

 private:
  friend class Session;
  void* result_ = nullptr;  // PGresult
};

// A parameter: text, or NULL.
using Param = std::optional<std::string>;

class Session {
 public:
  // Connects (at most `connect_seconds`, never less than 2 as libpq counts);
  // nullptr with `error` when the server cannot be reached.
  static std::unique_ptr<Session> open(const std::string& url, std::string& error,
                                       int connect_seconds = 3);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Every statement on this session gives up waiting for the server after
  // `limit` (a stopped or hung server answers nothing); the connection is
  // then lost.
  void set_statement_limit(std::chrono::milliseconds limit) { limit_ = limit; }
  // No statement waits past the moment this holds (steady clock ticks; the
  // quit's deadline), which another thread may set.
  void watch_stop(const std::atomic<std::chrono::steady_clock::rep>* stop_at) {
    stop_at_ = stop_at;
  }

  Result exec(const char* sql, const std::vector<Param>& params = {});
  bool broken() const;

 private:
  Session() = default;
  void* conn_ = nullptr;  // PGconn
  std::chrono::milliseconds limit_{10000};
  const std::atomic<std::chrono::steady_clock::rep>* stop_at_ = nullptr;
};

// libpq's message as one line.
std::string one_line(std::string_view message);

// Whether an error's SQLSTATE says the server went, not that it refused the
// statement: a connection exception (class 08) or a shutting or starting
// server (57P01, 57P02, 57P03). Behind a pooler these come on a connection
// that still stands, and what was sent must then be kept, not dropped.
bool server_went(std::string_view sqlstate);

// Bytes as a bytea parameter (hex form).
std::string bytea_param(const std::vector<std::uint8_t>& bytes);

// The role an address logs in as: its user, else PGUSER, else the
// operating system's user name (as libpq chooses). Empty when it cannot tell.
std::string login_user(const std::string& url);

// Creates or migrates the games and analytics tables (korvan_achievements,
// korvan_scores, korvan_analytics), whose version is kept in
// korvan_games_schema. Needs no right to create when already current.
bool migrate_games_schema(Session& session, std::string& error, bool& lost);

// Runs a statement the server builds itself from `pattern` (format() with
// %I and %L quoting names and texts), for the role statements that take no
// parameters. The error, if any.
std::optional<std::string> run_built(Session& session, const std::string& pattern,
                                     const std::vector<Param>& params);

}  // namespace services::cloud::pg
