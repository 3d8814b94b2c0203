// The analytics sink on a real PostgreSQL (skipped without KORVAN_TEST_PG_URL).
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/log.h"
#include "services/cloud/analytics.h"
#include "services/cloud/cloud_sdk.h"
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

}  // namespace
}  // namespace services::cloud
