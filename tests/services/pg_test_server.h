#pragma once

// What the service tests against a real PostgreSQL share: the shared
// server's address (KORVAN_TEST_PG_URL, set by scripts/pg-server.sh run), a
// database of a test's own on it, statements run as its superuser, and a
// server of a test's own that it may stop and start again.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace pg_test {

#define REQUIRE_PG_SERVER()                                                               \
  if (pg_test::server_url().empty())                                                      \
  GTEST_SKIP() << "no PostgreSQL server: run scripts/pg-server.sh run ctest ..., or set " \
                  "KORVAN_TEST_PG_URL to a server's address (scripts/test.sh always does)"

inline std::string server_url() {
  const char* url = std::getenv("KORVAN_TEST_PG_URL");
  return url ? url : "";
}

// The address with its last path part (the database) replaced.
inline std::string with_database(const std::string& url, const std::string& name) {
  return url.substr(0, url.rfind('/') + 1) + name;
}

// The address with its user replaced ("postgresql://user@host...").
inline std::string with_user(const std::string& url, const std::string& user) {
  const auto start = url.find("://") + 3;
  return url.substr(0, start) + user + url.substr(url.find('@', start));
}

inline std::string unique_name(const char* prefix) {
  static std::atomic<int> counter{0};
  return std::string(prefix) + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

// Runs one statement; "" when it succeeds, else the server's error.
inline std::string try_sql(const std::string& url, const std::string& statement) {
  PGconn* conn = PQconnectdb(url.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    std::string error = PQerrorMessage(conn);
    PQfinish(conn);
    return error.empty() ? "cannot connect" : error;
  }
  PGresult* result = PQexec(conn, statement.c_str());
  const auto status = PQresultStatus(result);
  std::string error = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK
                          ? ""
                          : std::string(PQresultErrorMessage(result));
  PQclear(result);
  PQfinish(conn);
  return error;
}

inline void sql(const std::string& url, const std::string& statement) {
  const std::string error = try_sql(url, statement);
  EXPECT_EQ(error, "") << statement;
}

// The first column of the first row of a query, "" when none.
inline std::string sql_value(const std::string& url, const std::string& query) {
  PGconn* conn = PQconnectdb(url.c_str());
  PGresult* result = PQexec(conn, query.c_str());
  std::string value = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0
                          ? PQgetvalue(result, 0, 0)
                          : "";
  PQclear(result);
  PQfinish(conn);
  return value;
}

// A database of the test's own on the shared server, dropped at the end.
class OwnDatabase {
 public:
  OwnDatabase() {
    if (server_url().empty()) return;
    name_ = unique_name("korvan_test");
    sql(server_url(), "CREATE DATABASE " + name_);
    url_ = with_database(server_url(), name_);
  }
  ~OwnDatabase() {
    if (!name_.empty()) sql(server_url(), "DROP DATABASE " + name_ + " WITH (FORCE)");
  }
  OwnDatabase(const OwnDatabase&) = delete;
  OwnDatabase& operator=(const OwnDatabase&) = delete;
  const std::string& url() const { return url_; }

 private:
  std::string name_;
  std::string url_;
};

// A server of the test's own (scripts/pg-server.sh start), which it may halt
// and resume; stopped and removed at the end.
class OwnServer {
 public:
  OwnServer() {
    FILE* started = popen(("bash " + script() + " start").c_str(), "r");
    if (!started) return;
    char line[512];
    while (fgets(line, sizeof line, started)) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      if (text.starts_with("export KORVAN_TEST_PG_URL=")) url_ = text.substr(26);
      if (text.starts_with("export KORVAN_PG_DIR=")) dir_ = text.substr(21);
      if (text.starts_with("export KORVAN_TEST_PGBOUNCER_URL=")) pooler_url_ = text.substr(33);
    }
    if (pclose(started) != 0) url_.clear();
  }
  ~OwnServer() {
    if (!dir_.empty()) run("stop");
  }
  OwnServer(const OwnServer&) = delete;
  OwnServer& operator=(const OwnServer&) = delete;
  const std::string& url() const { return url_; }
  // The same server through its pgbouncer (which keeps running while the
  // server is halted); empty without pgbouncer.
  const std::string& pooler_url() const { return pooler_url_; }
  bool halt() { return run("halt") == 0; }
  bool resume() { return run("resume") == 0; }

 private:
  static std::string script() {
    return std::string(KORVAN_TEST_SOURCE_DIR) + "/../scripts/pg-server.sh";
  }
  int run(const std::string& verb) {
    return std::system(("bash " + script() + " " + verb + " " + dir_ + " >/dev/null").c_str());
  }
  std::string url_;
  std::string dir_;
  std::string pooler_url_;
};

}  // namespace pg_test
