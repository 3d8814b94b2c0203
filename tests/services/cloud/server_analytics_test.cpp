// The analytics sink on a real PostgreSQL (skipped without KORVAN_TEST_PG_URL).
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/log.h"
#include "services/cloud/analytics.h"
#include "services/cloud/cloud_sdk.h"
#include "services/cloud/database_url.h"
#include "services/cloud/outbox.h"
#include "tests/services/pg_test_server.h"
#include "tests/support/temp_folder.h"

namespace services::cloud {
namespace {

using namespace std::chrono_literals;

TEST(ServerAnalytics, ASessionsCallsBecomeRowsOnTheServerAndNoneInTheFile) {
  REQUIRE_PG_SERVER();
  pg_test::OwnDatabase db;
  testing_support::TempFolder dir;
  std::string id;
  {
    engine::MainThreadQueue queue;
    CloudSdkOptions options;
    options.app.database_url = db.url();
    CloudSdk sdk(dir.path, queue, options);
    Analytics& analytics = sdk.analytics();
    analytics.set_collection_enabled(false);
    analytics.set_user_property(Analytics::kUserPropertySignUpMethod, "Google");
    analytics.set_user_id("uber_user_510");
    auto got = analytics.get_app_instance_id();
    ASSERT_TRUE(got.wait_for(10s));
    id = got.result();
  }  // the quit sends what waits
  EXPECT_EQ(pg_test::sql_value(db.url(),
                               "SELECT string_agg(kind || ' ' || fields::text, '; '"
                               " ORDER BY reported_at, ctid) FROM korvan_analytics"),
            "collection_enabled {\"enabled\": false}; "
            "user_property {\"name\": \"sign_up_method\", \"value\": \"Google\"}; "
            "user_id {\"id\": \"uber_user_510\"}");
  EXPECT_EQ(pg_test::sql_value(db.url(),
                               "SELECT count(DISTINCT installation) FROM korvan_analytics"
                               " WHERE installation = '" +
                                   id + "'"),
            "1");
  EXPECT_FALSE(std::filesystem::exists(dir / LocalAnalytics::kLogFile));
}

TEST(ServerAnalytics, RowsForADeadServerNeverWaitAndAreCountedAtQuit) {
  engine::LogCapture log;
  ServerAnalytics::Options options;
  options.queue_limit = 2;
  options.flush_deadline = 100ms;
  {
    ServerAnalytics analytics(
        "postgresql://korvan:hunter2@127.0.0.1:1/korvan", [] { return std::string("install"); },
        options);
    for (int i = 0; i < 5; ++i) analytics.set_user_id("u");
    EXPECT_EQ(analytics.waiting(), 2u) << "the queue is bounded";
  }
  EXPECT_EQ(log.count("the queue for the server is full"), 1);
  EXPECT_EQ(log.count("2 rows could not be stored before closing and are lost"), 1);
  EXPECT_FALSE(log.contains("hunter2"));
}

// Rows for a server that is away wait in the outbox through the quit; a
// later launch, as a player's role that may only add rows, delivers them
// once.
TEST(ServerAnalytics, RowsOfAnOutageAreDeliveredByALaterLaunchOnce) {
  REQUIRE_PG_SERVER();
  pg_test::OwnDatabase db;
  testing_support::TempFolder dir;
  const auto file = dir.path / "outbox.db";
  const std::string player = pg_test::unique_name("korvan_analyst");
  {
    // The tables, and a role that may only add its own rows.
    ServerAnalytics owner(db.url(), [] { return std::string("owner"); });
    owner.set_user_id("setup");
  }
  pg_test::sql(db.url(), "CREATE ROLE " + player + " LOGIN");
  pg_test::sql(db.url(), "GRANT SELECT ON korvan_games_schema TO " + player);
  pg_test::sql(db.url(), "GRANT INSERT ON korvan_analytics TO " + player);
  pg_test::sql(db.url(), "ALTER TABLE korvan_analytics ENABLE ROW LEVEL SECURITY");
  pg_test::sql(db.url(), "CREATE POLICY own_rows ON korvan_analytics FOR INSERT TO " + player +
                             " WITH CHECK (role = current_user)");
  const std::string url = pg_test::with_user(db.url(), player);
  {
    engine::LogCapture log;
    ServerAnalytics::Options options;
    options.flush_deadline = 100ms;
    {
      ServerAnalytics away(
          "postgresql://" + player + "@127.0.0.1:1/korvan", [] { return std::string("install"); },
          options, std::make_shared<Outbox>(file));
      away.set_collection_enabled(true);
      away.set_user_id("uber_user_510");
    }
    EXPECT_EQ(log.count("2 rows wait in the outbox and will be sent when the server answers"), 1);
  }
  // The same rows, now for the server that answers (as if the address had
  // been down, not wrong): kept per address, so they are moved over here.
  {
    Outbox outbox(file);
    const auto away = redact_database_url("postgresql://" + player + "@127.0.0.1:1/korvan");
    for (auto entry : outbox.waiting("analytics", away)) {
      outbox.acknowledge({entry.key});
      entry.target = redact_database_url(url);
      outbox.put(entry);
    }
    ASSERT_TRUE(outbox.flush(5s));
  }
  for (int launch = 0; launch < 2; ++launch) {
    auto outbox = std::make_shared<Outbox>(file);
    {
      ServerAnalytics later(
          url, [] { return std::string("install"); }, {}, outbox);
    }
    EXPECT_EQ(outbox->size(), 0u);
    EXPECT_EQ(pg_test::sql_value(db.url(),
                                 "SELECT string_agg(kind, ',' ORDER BY reported_at) FROM"
                                 " korvan_analytics WHERE installation = 'install'"),
              "collection_enabled,user_id")
        << "launch " << launch;
  }
  pg_test::sql(db.url(), "DROP POLICY own_rows ON korvan_analytics");
  pg_test::sql(db.url(), "REVOKE ALL ON korvan_analytics, korvan_games_schema FROM " + player);
  pg_test::sql(db.url(), "DROP ROLE " + player);
}

}  // namespace
}  // namespace services::cloud
