#include "services/cloud/operator_tool.h"

#include <gtest/gtest.h>

#include <sstream>

#include "services/cloud/cloud_sdk.h"
#include "tests/services/cloud/pump.h"
#include "tests/support/temp_folder.h"

namespace services::cloud {
namespace {

struct Run {
  int code;
  std::string out;
  std::string err;
};

Run tool(const testing_support::TempFolder& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"--data-dir", dir.path.string()});
  std::ostringstream out, err;
  const int code = run_operator_tool(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(OperatorTool, NotificationsScoresAndMessagesReachTheGamesDatabase) {
  testing_support::TempFolder dir;
  EXPECT_EQ(tool(dir, {"set-notification", "2", "Double XP weekend"}).code, 0);
  EXPECT_EQ(tool(dir, {"get", "n2"}).out, "Double XP weekend\n");
  EXPECT_EQ(tool(dir, {"get", "n1"}).out, "(no value)\n");

  {
    engine::MainThreadQueue queue;
    CloudSdk game(dir.path, queue);
    auto record = game.root_reference().child("Ada").child("Zed/2").set_value(20.15f);
    ASSERT_TRUE(services_test::finishes(record));
  }
  EXPECT_EQ(tool(dir, {"list-scores"}).out, "Ada\tZed/2\t20.15\n")
      << "notifications are not scores";
  // A record under a name with a slash reads back by keys or escaped.
  EXPECT_EQ(tool(dir, {"get", "Ada", "Zed/2"}).out, "20.15\n");
  EXPECT_EQ(tool(dir, {"get", "Ada/Zed\\/2"}).out, "20.15\n");
  EXPECT_EQ(tool(dir, {"get", "Ada/Zed/2"}).out, "(no value)\n");
  EXPECT_EQ(tool(dir, {"get", "Ada\\"}).code, 2) << "a path may not end inside an escape";

  const auto sent = tool(dir, {"send-message", "operator", "New season!"});
  ASSERT_EQ(sent.code, 0) << sent.err;
  const std::string id = sent.out.substr(0, sent.out.size() - 1);
  EXPECT_EQ(tool(dir, {"get", "messages/" + id + "/body"}).out, "New season!\n");
}

TEST(OperatorTool, BadUsageAndUnreachableDatabasesSayWhy) {
  testing_support::TempFolder dir;
  EXPECT_EQ(tool(dir, {}).code, 2);
  EXPECT_EQ(tool(dir, {"set-notification", "4", "x"}).code, 2);
  EXPECT_EQ(tool(dir, {"frobnicate"}).code, 2);
  const auto refused =
      tool(dir, {"--database-url", "postgresql://localhost/korvan", "list-scores"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("the PostgreSQL server backend is not built yet"), std::string::npos);
}

}  // namespace
}  // namespace services::cloud
