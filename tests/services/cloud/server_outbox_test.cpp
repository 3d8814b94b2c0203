// The cloud database on a real server with the outbox and the pooler
// (scripts/pg-server.sh run sets KORVAN_TEST_PG_URL and, with pgbouncer
// installed, KORVAN_TEST_PGBOUNCER_URL; without them these are skipped).
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "engine/core/log.h"
#include "services/cloud/database.h"
#include "services/cloud/database_url.h"
#include "services/cloud/outbox.h"
#include "services/cloud/postgres_database_backend.h"
#include "services/games/postgres_games_service.h"
#include "tests/services/cloud/pump.h"
#include "tests/services/pg_test_server.h"
#include "tests/support/pg_relay.h"
#include "tests/support/skip.h"
#include "tests/support/temp_folder.h"

namespace services::cloud {
namespace {

using namespace std::chrono_literals;
using pg_test::sql;
using pg_test::sql_value;

std::string pooler_url() {
  const char* url = std::getenv("KORVAN_TEST_PGBOUNCER_URL");
  return url ? url : "";
}

PostgresDatabaseBackend::Options quick() {
  PostgresDatabaseBackend::Options options;
  options.longest_retry = 200ms;
  options.flush_deadline = 500ms;
  options.change_poll = 200ms;
  return options;
}

// Score records written while the server is down wait in the outbox through
// the quit and are written by a later launch, once.
TEST(ServerOutbox, WritesOfAnOutageAreDeliveredByALaterLaunchOnce) {
  REQUIRE_PG_SERVER();
  pg_test::OwnServer server;
  ASSERT_FALSE(server.url().empty());
  testing_support::TempFolder dir;
  const auto file = dir.path / "outbox.db";
  {
    PostgresDatabaseBackend first(server.url(), quick());
    auto done = first.write({{{"n1"}, Value::text("hello")}});
    ASSERT_TRUE(services_test::finishes(done));
  }
  ASSERT_TRUE(server.halt());
  {
    engine::LogCapture log;
    {
      PostgresDatabaseBackend game(server.url(), quick(), std::make_shared<Outbox>(file));
      auto waiting = game.write({{{"Ann", "ann"}, Value::float32(8.26f)}});
      auto second = game.write({{{"Ann", "bo"}, Value::float32(1.5f)}});
      std::this_thread::sleep_for(100ms);
      EXPECT_FALSE(waiting.is_done());
    }
    EXPECT_EQ(log.count("2 writes wait in the outbox and will be sent when the server answers"), 1);
    EXPECT_FALSE(log.contains("could be stored"));
  }
  EXPECT_EQ(Outbox(file).size(Outbox::kCloud), 2u);
  ASSERT_TRUE(server.resume());
  const std::string records =
      "SELECT string_agg(array_to_string(path, '/') || '=' || value, ',' ORDER BY path)"
      " FROM korvan_nodes WHERE path[1] = 'Ann'";
  for (int launch = 0; launch < 2; ++launch) {
    auto outbox = std::make_shared<Outbox>(file);
    PostgresDatabaseBackend game(server.url(), quick(), outbox);
    auto read = game.read({"Ann"});  // answered once the kept writes are in
    ASSERT_TRUE(services_test::finishes(read));
    EXPECT_EQ(outbox->size(), 0u);
    EXPECT_EQ(sql_value(server.url(), records), "Ann/ann=8.26,Ann/bo=1.5") << "launch " << launch;
  }
  EXPECT_EQ(sql_value(server.url(), "SELECT count(*) FROM korvan_write_keys"), "3");
}

// A write the server applied but whose acknowledgement the game never got
// is sent again and changes nothing: not even a newer value written since.
TEST(ServerOutbox, AWriteSentAgainAfterALostAcknowledgementAppliesOnce) {
  REQUIRE_PG_SERVER();
  pg_test::OwnDatabase db;
  testing_support::TempFolder dir;
  const auto file = dir.path / "outbox.db";
  std::vector<Outbox::Entry> sent;
  {
    auto outbox = std::make_shared<Outbox>(file);
    PostgresDatabaseBackend game(db.url(), quick(), outbox);
    ASSERT_TRUE(services_test::finishes(game.read({"n1"})));  // the tables are made
    // The server holds the write until its entry has been looked at.
    PGconn* holder = PQconnectdb(db.url().c_str());
    PQclear(PQexec(holder, "BEGIN"));
    PQclear(PQexec(holder, "LOCK TABLE korvan_write_keys IN EXCLUSIVE MODE"));
    auto write = game.write({{{"Ann", "ann"}, Value::float32(3.0f)}});
    sent = outbox->waiting(Outbox::kCloud, redact_database_url(db.url()));
    PQclear(PQexec(holder, "COMMIT"));
    PQfinish(holder);
    ASSERT_TRUE(services_test::finishes(write));
    EXPECT_TRUE(write.is_completed()) << write.error();
    EXPECT_EQ(outbox->size(), 0u);
  }
  ASSERT_EQ(sent.size(), 1u);
  // Another run of the same name since, by the operator's tool.
  {
    PostgresDatabaseBackend tool(db.url(), quick());
    ASSERT_TRUE(services_test::finishes(tool.write({{{"Ann", "ann"}, Value::float32(9.0f)}})));
  }
  {
    Outbox outbox(file);
    outbox.put(sent[0]);
    ASSERT_TRUE(outbox.flush(5s));
  }
  auto outbox = std::make_shared<Outbox>(file);
  PostgresDatabaseBackend game(db.url(), quick(), outbox);
  ASSERT_TRUE(services_test::finishes(game.read({"Ann"})));
  EXPECT_EQ(outbox->size(), 0u);
  EXPECT_EQ(sql_value(db.url(), "SELECT value FROM korvan_nodes WHERE path = '{Ann,ann}'"), "9");
}

// The same on the wire: the server stores the write and the connection
// breaks before its answer arrives; sent again on a new connection, it is
// not applied again, so a newer value written meanwhile stays.
TEST(ServerOutbox, ACommitWhoseAnswerWasLostIsAppliedOnce) {
  REQUIRE_PG_SERVER();
  pg_test::OwnDatabase db;
  pg_test::PgRelay relay(db.url());
  auto options = quick();
  options.longest_retry = 1s;
  PostgresDatabaseBackend game(relay.url(), options);
  ASSERT_TRUE(services_test::finishes(game.read({"n1"})));  // the tables are made
  relay.arm_commit_cut();
  auto write = game.write({{{"Ann", "ann"}, Value::float32(3.0f)}});
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (relay.dropped() == 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(relay.dropped(), 1);
  // Stored, unheard: the operator writes a newer value before the resend.
  sql(db.url(), "UPDATE korvan_nodes SET value = '9' WHERE path = '{Ann,ann}'");
  ASSERT_TRUE(services_test::finishes(write));
  EXPECT_TRUE(write.is_completed()) << write.error();
  EXPECT_EQ(sql_value(db.url(), "SELECT value FROM korvan_nodes WHERE path = '{Ann,ann}'"), "9");
  EXPECT_EQ(sql_value(db.url(), "SELECT count(*) FROM korvan_write_keys"), "1");
}

// What a menu costs the server: its polled nodes are kept by listeners of
// the connection, so a poll is no statement; a change is read once, under
// its own first key only.
void polls_cost_no_statements(const std::string& url, const std::string& operator_url) {
  engine::MainThreadQueue queue;
  Database database(std::make_shared<PostgresDatabaseBackend>(url, quick()), queue);
  const auto n2 = database.root_reference().child("n2");
  const auto poll_until = [&](const std::string& text) {
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < give_up) {
      auto read = n2.get_value();
      if (read.wait_for(10s) && read.is_completed() && read.result().value() &&
          read.result().value()->to_text() == text)
        return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  };
  ASSERT_TRUE(services_test::finishes(
      database.root_reference().child("n2").set_value(Value::text("first"))));
  ASSERT_TRUE(poll_until("first"));
  (void)n2.get_value();                // read again: polled, so kept from now on
  std::this_thread::sleep_for(300ms);  // the listener's first answer is in
  const auto before = PostgresDatabaseBackend::statements_sent();
  for (int frame = 0; frame < 600; ++frame) {
    auto read = n2.get_value();
    ASSERT_TRUE(read.is_completed()) << "answered from the kept copy, at once";
  }
  EXPECT_LE(PostgresDatabaseBackend::statements_sent() - before, 3u)
      << "600 polls cost the server next to nothing";
  // The operator changes it elsewhere; another game's score record under
  // another first key is not read again here.
  {
    PostgresDatabaseBackend other(operator_url, quick());
    ASSERT_TRUE(services_test::finishes(other.write({{{"n2"}, Value::text("second")}})));
  }
  EXPECT_TRUE(poll_until("second"));
}

TEST(ServerOutbox, PolledNodesCostNoStatementsStraightToTheServer) {
  REQUIRE_PG_SERVER();
  pg_test::OwnDatabase db;
  polls_cost_no_statements(db.url(), db.url());
}

TEST(ServerOutbox, ThroughThePoolerChangesAreAskedForAndWritesLand) {
  REQUIRE_PG_SERVER();
  if (pooler_url().empty()) {
    KORVAN_SKIP_MISSING("no pgbouncer (KORVAN_TEST_PGBOUNCER_URL)");
  }
  pg_test::OwnDatabase db;
  const std::string pooled =
      pg_test::with_database(pooler_url(), db.url().substr(db.url().rfind('/') + 1));
  polls_cost_no_statements(pooled, db.url());
  // A listener through the pooler hears the operator's change on the server.
  engine::MainThreadQueue queue;
  Database database(std::make_shared<PostgresDatabaseBackend>(pooled, quick()), queue);
  std::string heard;
  auto listener = database.root_reference().child("n1").subscribe_value_changed(
      [&](const ValueChangedArgs& args) {
        if (!args.error && args.snapshot.value()) heard = args.snapshot.value()->to_text();
      });
  sql(db.url(), "INSERT INTO korvan_nodes VALUES ('{n1}', 0, 'from the operator')");
  EXPECT_TRUE(services_test::pump_until(queue, [&] { return heard == "from the operator"; }));
}

// Behind the pooler a halted server shows as errors on a connection that
// stands (the pooler's): what was sent meanwhile is kept, not dropped as
// refused, and lands once the server is back; the games service's too.
TEST(ServerOutbox, BehindThePoolerAnOutageKeepsWritesAndReports) {
  REQUIRE_PG_SERVER();
  pg_test::OwnServer server;
  if (server.pooler_url().empty()) {
    KORVAN_SKIP_MISSING("no pgbouncer");
  }
  auto options = quick();
  options.statement_limit = 2s;
  PostgresDatabaseBackend game(server.pooler_url(), options);
  ASSERT_TRUE(services_test::finishes(game.read({"n1"})));
  engine::MainThreadQueue queue;
  games::PostgresGamesService::Options games_options;
  games_options.first_retry = 20ms;
  games_options.longest_retry = 200ms;
  games_options.statement_limit = 2s;
  games::PostgresGamesService games(server.pooler_url(),
                                    games::parse_games_config(R"({"entries": [
      {"constant": "achievement_kills", "id": "KILLS", "kind": "incremental", "steps_to_unlock": 10},
      {"constant": "leaderboard_best", "id": "BEST", "kind": "leaderboard", "title": "Best"}]})",
                                                              "test"),
                                    queue, games_options);
  ASSERT_TRUE(games.flush(10s));

  ASSERT_TRUE(server.halt());
  auto write = game.write({{{"Ann", "ann"}, Value::float32(2.5f)}});
  games.increment("KILLS", 4);
  games.report_score(250, "BEST");
  std::this_thread::sleep_for(3s);  // past the statement limit: the pooler held them
  EXPECT_FALSE(write.is_done());
  EXPECT_EQ(games.waiting(), 2u);
  ASSERT_TRUE(server.resume());
  ASSERT_TRUE(write.wait_for(30s));
  EXPECT_TRUE(write.is_completed()) << write.error();
  ASSERT_TRUE(services_test::pump_until(queue, [&] { return games.waiting() == 0; }));
  EXPECT_EQ(sql_value(server.url(), "SELECT value FROM korvan_nodes WHERE path = '{Ann,ann}'"),
            "2.5");
  EXPECT_EQ(sql_value(server.url(), "SELECT steps FROM korvan_achievements"), "4");
  EXPECT_EQ(sql_value(server.url(), "SELECT score FROM korvan_score_submissions"), "250");
}

}  // namespace
}  // namespace services::cloud
