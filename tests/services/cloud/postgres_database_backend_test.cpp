// Tests of the server backend against a real PostgreSQL. scripts/test.sh
// starts a throwaway server (scripts/pg-server.sh) and sets
// KORVAN_TEST_PG_URL; without it these tests are skipped.
#include "services/cloud/postgres_database_backend.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/core/log.h"
#include "services/cloud/operator_tool.h"
#include "tests/services/cloud/pump.h"

namespace services::cloud {
namespace {

using services_test::finishes;
using namespace std::chrono_literals;

#define REQUIRE_SERVER()                                                                  \
  if (server_url().empty())                                                               \
  GTEST_SKIP() << "no PostgreSQL server: run scripts/pg-server.sh run ctest ..., or set " \
                  "KORVAN_TEST_PG_URL to a server's address (scripts/test.sh always does)"

std::string server_url() {
  const char* url = std::getenv("KORVAN_TEST_PG_URL");
  return url ? url : "";
}

// The address with its last path part (the database) replaced.
std::string with_database(const std::string& url, const std::string& name) {
  return url.substr(0, url.rfind('/') + 1) + name;
}

// The address with its user replaced ("postgresql://user@host...").
std::string with_user(const std::string& url, const std::string& user) {
  const auto start = url.find("://") + 3;
  return url.substr(0, start) + user + url.substr(url.find('@', start));
}

std::string unique_name(const char* prefix) {
  static std::atomic<int> counter{0};
  return std::string(prefix) + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

// Runs one statement as the server's superuser; fails the test on error.
void sql(const std::string& url, const std::string& statement) {
  PGconn* conn = PQconnectdb(url.c_str());
  ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
  PGresult* result = PQexec(conn, statement.c_str());
  const auto status = PQresultStatus(result);
  EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
      << statement << ": " << PQresultErrorMessage(result);
  PQclear(result);
  PQfinish(conn);
}

// The first column of the first row of a query, "" when none.
std::string sql_value(const std::string& url, const std::string& query) {
  PGconn* conn = PQconnectdb(url.c_str());
  PGresult* result = PQexec(conn, query.c_str());
  std::string value = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0
                          ? PQgetvalue(result, 0, 0)
                          : "";
  PQclear(result);
  PQfinish(conn);
  return value;
}

// A database of its own for each test, so tests run side by side.
class PostgresBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (server_url().empty()) return;
    name_ = unique_name("korvan_test");
    sql(server_url(), "CREATE DATABASE " + name_);
    url_ = with_database(server_url(), name_);
  }
  void TearDown() override {
    if (!name_.empty()) sql(server_url(), "DROP DATABASE " + name_ + " WITH (FORCE)");
  }

  std::string name_;
  std::string url_;
};

// The latest change a subscriber was told of.
struct Listener {
  std::mutex mutex;
  std::vector<NodeChange> changes;
  std::function<void(const NodeChange&)> callback() {
    return [this](const NodeChange& change) {
      std::lock_guard lock(mutex);
      changes.push_back(change);
    };
  }
  bool sees(const std::function<bool(const NodeChange&)>& check) {
    const auto give_up = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < give_up) {
      {
        std::lock_guard lock(mutex);
        if (!changes.empty() && check(changes.back())) return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
};

bool holds_text(const NodeChange& change, const std::string& text) {
  return !change.error && change.snapshot.value() && change.snapshot.value()->to_text() == text;
}

template <class T>
void expect_done(const Task<T>& task) {
  ASSERT_TRUE(finishes(task));
  EXPECT_TRUE(task.is_completed()) << task.error();
}

TEST_F(PostgresBackendTest, StoresTheTreeWithEveryKeyVerbatimAndTellsOtherClients) {
  REQUIRE_SERVER();
  PostgresDatabaseBackend game(url_);
  PostgresDatabaseBackend other_game(url_);
  Listener listener;
  const auto id = other_game.subscribe({"n1"}, listener.callback());

  // Keys a path string would break: slashes, dots, quotes, braces, an
  // empty key, a backslash.
  const Path odd = {"Ann/Bee", "a.b \"q\" {x,y} \\"};
  expect_done(game.write({{odd, Value::float32(12.34f)},
                          {{"Ann/Bee", ""}, Value::integer(7)},
                          {{"n1"}, Value::text("Welcome, season 2")},
                          {{"n2"}, Value::integer(42)},
                          {{"f"}, Value::boolean(true)}}));
  auto user = game.read({"Ann/Bee"});
  ASSERT_TRUE(finishes(user));
  ASSERT_TRUE(user.is_completed()) << user.error();
  ASSERT_EQ(user.result().children().size(), 2u);
  EXPECT_EQ(user.result().key(), "Ann/Bee");
  EXPECT_EQ(user.result().child("")->value(), Value::integer(7));
  EXPECT_EQ(user.result().child(odd[1])->value(), Value::float32(12.34f));
  EXPECT_EQ(user.result().child(odd[1])->value()->to_text(), "12.34");
  auto ann = game.read({"Ann"});
  ASSERT_TRUE(finishes(ann));
  EXPECT_FALSE(ann.result().exists()) << "a key with '/' is never split";
  EXPECT_TRUE(
      listener.sees([](const NodeChange& c) { return holds_text(c, "Welcome, season 2"); }));

  // A value replaces what was below; a value below a value makes a parent.
  expect_done(game.write({{{"Ann/Bee"}, Value::text("flat")}}));
  expect_done(game.write({{{"n2", "x"}, Value::boolean(false)}}));
  auto root = game.read({});
  ASSERT_TRUE(finishes(root));
  ASSERT_TRUE(root.is_completed()) << root.error();
  EXPECT_EQ(root.result().child("Ann/Bee")->value(), Value::text("flat"));
  EXPECT_TRUE(root.result().child("Ann/Bee")->children().empty());
  EXPECT_FALSE(root.result().child("n2")->value().has_value());
  EXPECT_EQ(root.result().child("n2")->child("x")->value(), Value::boolean(false));

  expect_done(game.write({{{"n1"}, std::nullopt}}));
  EXPECT_TRUE(listener.sees([](const NodeChange& c) { return !c.error && !c.snapshot.exists(); }));
  other_game.unsubscribe(id);

  auto nul = game.write({{{std::string("a\0b", 3)}, Value::integer(1)}});
  ASSERT_TRUE(finishes(nul));
  EXPECT_TRUE(nul.is_faulted()) << "a NUL key is refused, not cut short";
}

TEST_F(PostgresBackendTest, AListenerReadsAgainAfterTheConnectionIsKilled) {
  REQUIRE_SERVER();
  PostgresDatabaseBackend game(url_);
  Listener listener;
  game.subscribe({"n1"}, listener.callback());
  expect_done(game.write({{{"n1"}, Value::text("before")}}));
  ASSERT_TRUE(listener.sees([](const NodeChange& c) { return holds_text(c, "before"); }));

  // The game's connection dies; the change made meanwhile is announced to
  // nobody, so only the read after the reconnect can show it.
  sql(url_, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + name_ +
                "' AND application_name = 'korvan'");
  sql(url_, "UPDATE korvan_nodes SET value = 'after' WHERE path = '{n1}'");
  EXPECT_TRUE(listener.sees([](const NodeChange& c) { return holds_text(c, "after"); }));
  expect_done(game.write({{{"Ann", "Zed"}, Value::integer(3)}}));
}

// A server process that answers nothing at all (stopped, hung) holds
// neither the game's requests nor its quit.
TEST_F(PostgresBackendTest, AServerProcessThatStopsAnsweringIsGivenUp) {
  REQUIRE_SERVER();
  engine::LogCapture log;
  PostgresDatabaseBackend::Options options;
  options.statement_limit = 300ms;
  // Room for a reconnect at the quit on a loaded machine; the stopped
  // process itself is given up after the statement limit, not this.
  options.flush_deadline = 10s;
  // The newest of the game's server processes: the one it is using now (a
  // process stopped earlier stays in the list).
  const auto stop_the_games_process = [&] {
    const std::string pid = sql_value(
        url_, "SELECT pid FROM pg_stat_activity WHERE datname = '" + name_ +
                  "' AND application_name = 'korvan' ORDER BY backend_start DESC LIMIT 1");
    EXPECT_FALSE(pid.empty());
    if (!pid.empty()) kill(std::stoi(pid), SIGSTOP);
    return pid.empty() ? 0 : std::stoi(pid);
  };
  std::vector<int> stopped;
  {
    PostgresDatabaseBackend game(url_, options);
    expect_done(game.write({{{"n1"}, Value::text("one")}}));
    stopped.push_back(stop_the_games_process());
    // Given up after the limit, the connection is made again and the write
    // lands on the new one.
    auto write = game.write({{{"n1"}, Value::text("two")}});
    expect_done(write);
    stopped.push_back(stop_the_games_process());
    // The quit does not wait on the stopped process either: the flush
    // gives it up and stores the write on a new connection.
    game.write({{{"n1"}, Value::text("three")}});
  }
  for (const int pid : stopped)
    if (pid) kill(pid, SIGCONT);
  EXPECT_EQ(sql_value(url_, "SELECT value FROM korvan_nodes WHERE path = '{n1}'"), "three");
  EXPECT_FALSE(log.contains("queued writes could be stored"));
}

TEST(PostgresBackend, ADeadServerNeverStallsTheCallerNorGrowsTheQueue) {
  engine::LogCapture log;
  PostgresDatabaseBackend::Options options;
  options.queue_limit = 3;
  options.write_patience = 300ms;
  options.flush_deadline = 100ms;
  std::vector<Task<void>> writes;
  {
    // Nothing listens on port 1.
    PostgresDatabaseBackend game("postgresql://korvan:hunter2@127.0.0.1:1/korvan", options);
    for (int i = 0; i < 3; ++i) writes.push_back(game.write({{{"u", "p"}, Value::integer(i)}}));
    auto overflow = game.write({{{"u", "q"}, Value::integer(9)}});
    EXPECT_TRUE(overflow.is_faulted());
    EXPECT_EQ(overflow.error(), "database queue is full");
    auto read = game.read({"n1"});
    ASSERT_TRUE(finishes(read));
    EXPECT_TRUE(read.is_faulted()) << "a read does not wait for the server";
    for (const auto& write : writes) {
      ASSERT_TRUE(finishes(write));
      EXPECT_TRUE(write.is_faulted()) << "a write faults once its patience is out";
    }
    writes.clear();
    writes.push_back(game.write({{{"u", "p"}, Value::integer(5)}}));
    EXPECT_FALSE(writes.back().is_faulted() || writes.back().is_completed());
  }
  // The one left at quit is reported, once, and the password never shows.
  ASSERT_TRUE(writes.back().is_faulted());
  EXPECT_EQ(log.count("closed before 1 queued writes could be stored"), 1);
  EXPECT_FALSE(log.contains("hunter2"));
}

TEST_F(PostgresBackendTest, TheGameRoleWritesScoresButNotTheOperatorsNodes) {
  REQUIRE_SERVER();
  const std::string game_role = unique_name("game");
  const std::string operator_role = unique_name("operator");
  ASSERT_EQ(init_postgres_server(url_, game_role, "", operator_role, ""), std::nullopt);
  ASSERT_EQ(init_postgres_server(url_, game_role, "", operator_role, ""), std::nullopt)
      << "set-up runs again without harm";
  PostgresDatabaseBackend operator_tool(with_user(url_, operator_role));
  expect_done(operator_tool.write({{{"n1"}, Value::text("Welcome")}}));

  PostgresDatabaseBackend game(with_user(url_, game_role));
  // Its own record: the first key is its login's name.
  expect_done(game.write({{{game_role, "Zed"}, Value::float32(8.5f)}}));
  auto read = game.read({"n1"});
  ASSERT_TRUE(finishes(read));
  EXPECT_EQ(read.result().value(), Value::text("Welcome"));
  for (const Path& path : std::vector<Path>{
           {"n1"}, {"n1", "Ann"}, {"check"}, {"messages", "x"}, {"Ann"}, {}, {"Ann", "Zed"}}) {
    auto refused = game.write({{path, Value::text("mine")}});
    ASSERT_TRUE(finishes(refused));
    EXPECT_TRUE(refused.is_faulted()) << "the game's role wrote " << path.size() << " keys";
  }
  // A removal of the operator's node removes nothing.
  expect_done(game.write({{{"n1"}, std::nullopt}}));
  auto still = operator_tool.read({});
  ASSERT_TRUE(finishes(still));
  EXPECT_EQ(still.result().child("n1")->value(), Value::text("Welcome"));
  EXPECT_EQ(still.result().child(game_role)->child("Zed")->value(), Value::float32(8.5f));
  EXPECT_FALSE(still.result().child("Ann")) << "another login's record";
  sql(url_, "DROP OWNED BY " + game_role + ", " + operator_role);
  sql(server_url(), "DROP ROLE " + game_role + ", " + operator_role);
}

TEST_F(PostgresBackendTest, TheOperatorToolWorksOnTheServer) {
  REQUIRE_SERVER();
  const auto tool = [&](const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code =
        run_operator_tool({std::filesystem::temp_directory_path(), url_}, args, out, err);
    EXPECT_TRUE(code == 0) << err.str();
    return out.str();
  };
  tool({"set-notification", "2", "Double XP"});
  EXPECT_EQ(tool({"get", "n2"}), "Double XP\n");
  const auto file = std::filesystem::temp_directory_path() / (name_ + ".json");
  std::ofstream(file) << R"({"n1": "Welcome", "Ann/Bee": {"": 8.5, "Zed": 3}, "check": true})";
  tool({"import", file.string()});
  std::filesystem::remove(file);
  EXPECT_EQ(tool({"get", "n2"}), "(no value)\n");
  EXPECT_EQ(tool({"list-scores"}), "Ann/Bee\t\t8.5\nAnn/Bee\tZed\t3\n");
  EXPECT_EQ(tool({"export"}),
            "{\n  \"Ann/Bee\": {\n    \"\": 8.5,\n    \"Zed\": 3\n  },\n  \"check\": true,\n  "
            "\"n1\": \"Welcome\"\n}\n");
}

// Stops and starts a server of its own (the shared one serves the other
// tests meanwhile).
TEST(PostgresBackend, WritesWaitWhileTheServerIsDownAndLandWhenItIsBack) {
  REQUIRE_SERVER();
  const std::string script = std::string(KORVAN_TEST_SOURCE_DIR) + "/../scripts/pg-server.sh";
  FILE* started = popen(("bash " + script + " start").c_str(), "r");
  ASSERT_NE(started, nullptr);
  std::string url, dir;
  char line[512];
  while (fgets(line, sizeof line, started)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.starts_with("export KORVAN_TEST_PG_URL=")) url = text.substr(26);
    if (text.starts_with("export KORVAN_PG_DIR=")) dir = text.substr(21);
  }
  ASSERT_EQ(pclose(started), 0);
  ASSERT_FALSE(url.empty());
  const auto script_do = [&](const std::string& verb) {
    return std::system(("bash " + script + " " + verb + " " + dir).c_str());
  };
  {
    PostgresDatabaseBackend::Options options;
    options.longest_retry = 200ms;
    PostgresDatabaseBackend game(url, options);
    Listener listener;
    game.subscribe({"n1"}, listener.callback());
    expect_done(game.write({{{"n1"}, Value::text("one")}}));
    ASSERT_TRUE(listener.sees([](const NodeChange& c) { return holds_text(c, "one"); }));

    ASSERT_EQ(script_do("halt"), 0);
    auto waiting = game.write({{{"n1"}, Value::text("two")}});
    EXPECT_TRUE(listener.sees([](const NodeChange& c) { return c.error.has_value(); }))
        << "the listener hears that the server is gone";
    EXPECT_FALSE(waiting.is_completed() || waiting.is_faulted());
    ASSERT_EQ(script_do("resume"), 0);
    expect_done(waiting);
    EXPECT_TRUE(listener.sees([](const NodeChange& c) { return holds_text(c, "two"); }));
  }
  script_do("stop");
}

}  // namespace
}  // namespace services::cloud
