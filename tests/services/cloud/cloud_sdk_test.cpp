#include "services/cloud/cloud_sdk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/core/log.h"
#include "services/cloud/database_url.h"
#include "tests/services/cloud/pump.h"
#include "tests/support/temp_folder.h"

namespace services::cloud {
namespace {

using services_test::finishes;
using services_test::pump_until;

class CloudSdkTest : public ::testing::Test {
 protected:
  testing_support::TempFolder dir_;
  engine::MainThreadQueue queue_;
};

TEST(DatabaseUrl, FormsOfTheAddress) {
  const std::filesystem::path data = "/data/korvan";
  using Kind = DatabaseLocation::Kind;
  struct Case {
    const char* url;
    Kind kind;
    const char* file;
  };
  const Case cases[] = {
      {"", Kind::Embedded, "/data/korvan/cloud_database.sqlite3"},
      {"sqlite:", Kind::Embedded, "/data/korvan/cloud_database.sqlite3"},
      {"cloud.db", Kind::Embedded, "/data/korvan/cloud.db"},
      {"sqlite:sub/cloud.db", Kind::Embedded, "/data/korvan/sub/cloud.db"},
      {"sqlite:/tmp/x.db", Kind::Embedded, "/tmp/x.db"},
      {"/tmp/y.db", Kind::Embedded, "/tmp/y.db"},
      {"postgresql://u:secret@localhost/korvan", Kind::PostgreSql, ""},
      {"postgres://localhost/korvan", Kind::PostgreSql, ""},
      {"https://korvan.example/db", Kind::Unsupported, ""},
  };
  for (const auto& c : cases) {
    const auto location = resolve_database_url(c.url, data);
    EXPECT_EQ(location.kind, c.kind) << c.url;
    EXPECT_EQ(location.file, std::filesystem::path(c.file)) << c.url;
  }
}

TEST_F(CloudSdkTest, AnUnreachableServerFaultsReadsWithoutLoggingThePassword) {
  engine::LogCapture log;
  {
    CloudSdk sdk(dir_.path, queue_);
    // Nothing listens on port 1: the connection is refused at once.
    sdk.set_database_url(sdk.default_app(), "postgresql://korvan:hunter2@127.0.0.1:1/korvan");
    auto read = sdk.root_reference().child("n1").get_value();
    ASSERT_TRUE(finishes(read));
    EXPECT_TRUE(read.is_faulted());
    EXPECT_NE(read.error().find("cannot reach the cloud database server"), std::string::npos)
        << read.error();
    EXPECT_EQ(read.error().find("hunter2"), std::string::npos);
  }
  EXPECT_FALSE(log.lines().empty());
  EXPECT_FALSE(log.contains("hunter2"));
}

TEST_F(CloudSdkTest, DefaultDatabaseFollowsTheAppAddressAndKeepsOldReferencesValid) {
  CloudSdk sdk(dir_.path, queue_);
  EXPECT_EQ(&sdk.default_app(), &sdk.default_app());
  Database& embedded = sdk.default_database();
  sdk.set_database_url(sdk.default_app(), "sqlite:other.sqlite3");
  Database& other = sdk.default_database();
  EXPECT_NE(&embedded, &other);
  auto write = other.reference("n1").set_value(Value::text("hi"));
  ASSERT_TRUE(finishes(write));
  EXPECT_TRUE(write.is_completed()) << write.error();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "other.sqlite3"));
  EXPECT_EQ(&embedded.root_reference().database(), &embedded);
}

TEST_F(CloudSdkTest, DependencyCheckReportsItsStatusThroughTheMainThread) {
  CloudSdkOptions options;
  options.dependency_status = DependencyStatus::UnavailableOther;
  CloudSdk sdk(dir_.path, queue_, options);
  std::optional<DependencyStatus> seen;
  sdk.check_and_fix_dependencies().continue_with_main_thread(
      queue_, [&](const Task<DependencyStatus>& t) { seen = t.result(); });
  EXPECT_FALSE(seen.has_value());
  ASSERT_TRUE(pump_until(queue_, [&] { return seen.has_value(); }));
  EXPECT_EQ(*seen, DependencyStatus::UnavailableOther);
  EXPECT_EQ(dependency_status_name(DependencyStatus::Available), "Available");
  EXPECT_EQ(dependency_status_name(DependencyStatus::UnavailableOther), "UnavailableOther");
}

TEST_F(CloudSdkTest, AnalyticsWritesOneJsonLinePerCallAndKeepsItsInstanceId) {
  std::string first_id;
  {
    CloudSdk sdk(dir_.path, queue_);
    auto& analytics = sdk.analytics();
    analytics.set_collection_enabled(true);
    analytics.set_user_property(kUserPropertySignUpMethod, "Google");
    analytics.set_user_id("uber_user_510");
    auto id = analytics.get_app_instance_id();
    ASSERT_TRUE(finishes(id));
    first_id = id.result();
  }
  std::ifstream in(dir_ / LocalAnalytics::kLogFile);
  std::vector<nlohmann::json> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["kind"], "collection_enabled");
  EXPECT_EQ(lines[0]["fields"]["enabled"], true);
  EXPECT_EQ(lines[1]["fields"]["name"], "sign_up_method");
  EXPECT_EQ(lines[1]["fields"]["value"], "Google");
  EXPECT_EQ(lines[2]["fields"]["id"], "uber_user_510");
  EXPECT_TRUE(lines[2]["time"].is_string());

  CloudSdk again(dir_.path, queue_);
  auto id = again.analytics().get_app_instance_id();
  ASSERT_TRUE(finishes(id));
  EXPECT_FALSE(first_id.empty());
  EXPECT_EQ(id.result(), first_id);
}

TEST_F(CloudSdkTest, MessagingDeliversTheKeptTokenAndEachMessageOnce) {
  std::vector<std::string> tokens;
  std::vector<Message> messages;
  {
    CloudSdk sdk(dir_.path, queue_);
    sdk.messaging().on_token_received([&](const std::string& token) { tokens.push_back(token); });
    sdk.messaging().on_message_received([&](const Message& m) { messages.push_back(m); });
    EXPECT_TRUE(tokens.empty()) << "never inside the call";
    auto sent = sdk.default_database()
                    .reference("messages")
                    .child("m1")
                    .update_children(
                        {{"from", Value::text("operator")}, {"body", Value::text("New season!")}});
    ASSERT_TRUE(finishes(sent));
    ASSERT_TRUE(pump_until(queue_, [&] { return tokens.size() == 1 && messages.size() == 1; }));
    EXPECT_EQ(messages[0].from, "operator");
    EXPECT_EQ(messages[0].data, "New season!");

    // An unrelated change under "messages" brings no second delivery.
    auto half =
        sdk.default_database().reference("messages/m2/from").set_value(Value::text("half written"));
    ASSERT_TRUE(finishes(half));
    for (int i = 0; i < 20; ++i)
      queue_.drain(), std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(messages.size(), 1u);
  }
  CloudSdk restarted(dir_.path, queue_);
  restarted.messaging().on_token_received(
      [&](const std::string& token) { tokens.push_back(token); });
  restarted.messaging().on_message_received([&](const Message& m) { messages.push_back(m); });
  ASSERT_TRUE(pump_until(queue_, [&] { return tokens.size() == 2; }));
  EXPECT_EQ(tokens[1], tokens[0]);
  for (int i = 0; i < 20; ++i)
    queue_.drain(), std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(messages.size(), 1u) << "already delivered before the restart";
}

}  // namespace
}  // namespace services::cloud
