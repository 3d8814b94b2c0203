// The menu's notifications, analytics and messaging against the embedded
// cloud database in a temporary data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "game/core/game_config.h"
#include "game/online/database_notifications.h"
#include "game/online/firebaseanalytics.h"
#include "game/online/firebasedatabase.h"
#include "services/cloud/cloud_sdk.h"
#include "tests/support/engine_fixture.h"

namespace {

using services::cloud::DependencyStatus;
using services::cloud::Value;

// Nothing starts in the constructor, because the tests first choose the dependency status or the
// database address. `start()` has to come before `build_menu()` and `set()`: until then `cloud` is
// null and the engine has neither the config nor the SDK.
class NotificationsTest : public testing_support::EngineFixture {
 protected:
  // `status` is the answer the SDK will give to the dependency check, so a test can play a device
  // on which it fails.
  void start(DependencyStatus status = DependencyStatus::Available) {
    cloud = std::make_unique<services::cloud::CloudSdk>(
        folder.path, engine.main_thread(), services::cloud::CloudSdkOptions{{}, status, nullptr});
    engine.provide<GameConfig>(&config);
    engine.provide<services::cloud::CloudSdk>(cloud.get());
  }
  // Wires the labels and the database into the component by hand, then plays the first frame. The
  // references have to be in place before that frame, as the component starts to work with them
  // there.
  void build_menu() {
    auto& w = engine.world();
    auto& db = w.create("Firebasedatabase").add<Firebasedatabase>();
    auto& panel = w.create("Notifications");
    for (auto* label : {&l1, &l2, &l3}) *label = w.create("label").add<engine::Text>();
    auto& notes = panel.add<DatabaseNotifications>();
    notes.n1 = l1;
    notes.n2 = l2;
    notes.n3 = l3;
    notes.db = engine::Ref<Firebasedatabase>(db);
    shown = notes;
    frame();
  }
  // Returns once the write is finished, but the labels still need frames to show it. A failed
  // assertion leaves only this helper, not the calling test.
  void set(const char* node, Value value) {
    ASSERT_TRUE(cloud->root_reference()
                    .child(node)
                    .set_value(std::move(value))
                    .wait_for(std::chrono::seconds(10)));
  }
  // Plays frames (in real time too: the reads finish on the SDK's thread)
  // until `done` holds.
  bool frames_until(const std::function<bool()>& done) {
    // The limit is on the real clock, since the virtual one says nothing about the SDK's thread.
    // `done` is tested before each frame, so a condition that already holds costs none; after ten
    // seconds the result is false.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // One string for all three labels, so a single comparison also shows that the others did not
  // change; three blank labels give "||".
  std::string texts() const { return l1->text + "|" + l2->text + "|" + l3->text; }

  GameConfig config;
  std::unique_ptr<services::cloud::CloudSdk> cloud;
  engine::Ref<engine::Text> l1, l2, l3;
  engine::Ref<DatabaseNotifications> shown;
};

TEST_F(NotificationsTest, LabelsFollowTheNodesKeepTheLastTextAndIgnoreCheck) {
  start();
  build_menu();
  EXPECT_EQ(texts(), "||") << "empty before any read";

  set("n1", Value::text("Welcome, season 2"));
  set("n2", Value::integer(42));
  set("n3", Value::float64(0.5));
  ASSERT_TRUE(frames_until([&] { return texts() == "Welcome, season 2|42|0.5"; })) << texts();

  set("check", Value::text("changed"));
  set("n3", Value::text("Update out"));
  // "n3" is written after "check", so waiting for it also gives the change to "check" time to
  // arrive.
  ASSERT_TRUE(frames_until([&] { return l3->text == "Update out"; }));
  EXPECT_EQ(texts(), "Welcome, season 2|42|Update out") << "check changes nothing";

  ASSERT_TRUE(
      cloud->root_reference().child("n3").remove_value().wait_for(std::chrono::seconds(10)));
  // A removal that changes no label leaves nothing to wait for, so a fixed half second is played
  // instead.
  advance(0.5);
  EXPECT_EQ(l3->text, "Update out") << "a missing node keeps the last text";
}

TEST_F(NotificationsTest, RefreshReadsTheFirstAgainAndNothingIsLoggedForFailures) {
  engine::LogCapture log;
  // Set before `start()`, so the database component meets the bad address from its first request.
  config.database_url = "ftp://nowhere/none";  // a backend that fails every request
  start();
  build_menu();
  advance(0.5);
  shown->Refresh();
  advance(0.5);
  EXPECT_EQ(texts(), "||");
  // Looks only for the node's name, so unrelated log lines are allowed.
  for (const auto& line : log.lines())
    EXPECT_EQ(line.text.find("n1"), std::string::npos) << line.text;
}

TEST_F(NotificationsTest, AnalyticsGoesToItsLogInTheDesignsOrderOnceDependenciesCheckOut) {
  // Created before the components, or the lines of their first frames would be missed.
  engine::LogCapture log;
  start();
  auto& a = engine.world().create("Firebase").add<Firebaseanalytics>();
  engine.world().create("Messaging").add<Firebasecloudmessaging>();
  ASSERT_TRUE(frames_until([&] { return a.firebaseInitialized; }));
  EXPECT_EQ(a.dependencyStatus, DependencyStatus::Available);
  const auto lines = log.lines();
  // Hides the fixture's `texts()` inside this test.
  std::vector<std::string> texts;
  texts.reserve(lines.size());
  for (const auto& l : lines) texts.push_back(l.text);
  // Gives the position of the first line with exactly this text, so comparing two results compares
  // the order in which they were logged.
  const auto at = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t); };
  ASSERT_NE(at("Enabling data collection."), texts.end());
  EXPECT_LT(at("Enabling data collection."), at("Set user properties."));

  // The lines are written behind the frame, by the cloud's worker.
  std::string all;
  // Reads the whole file again on each try, up to 500 times with 10 ms between, about five
  // seconds. A file that is not there yet reads as empty and leads to another try.
  for (int tries = 0; tries < 500 && all.find("uber_user_510") == std::string::npos; ++tries) {
    if (tries > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream jsonl(folder.path / services::cloud::LocalAnalytics::kLogFile);
    all.assign(std::istreambuf_iterator<char>(jsonl), std::istreambuf_iterator<char>());
  }
  EXPECT_NE(all.find("\"collection_enabled\""), std::string::npos);
  EXPECT_NE(all.find("\"Google\""), std::string::npos);
  EXPECT_NE(all.find("\"uber_user_510\""), std::string::npos);

  auto id = a.DisplayAnalyticsInstanceId();
  // Done covers failure too, so completion is asserted separately before the result is used.
  ASSERT_TRUE(frames_until([&] { return id.is_done(); }));
  ASSERT_TRUE(id.is_completed());
  EXPECT_TRUE(log.contains("App instance ID: " + id.result()));
  ASSERT_TRUE(frames_until([&] { return log.contains("Received Registration Token: "); }));
}

TEST_F(NotificationsTest, AFailedCheckIsLoggedByNameAndTheMessagingHandlersStillListen) {
  engine::LogCapture log;
  start(DependencyStatus::UnavailableMissing);
  auto& a = engine.world().create("Firebase").add<Firebaseanalytics>();
  engine.world().create("Messaging").add<Firebasecloudmessaging>();
  // The status stands at `UnavailableOther` until the check has answered, so a change away from it
  // marks the answer.
  ASSERT_TRUE(
      frames_until([&] { return a.dependencyStatus != DependencyStatus::UnavailableOther; }));
  EXPECT_FALSE(a.firebaseInitialized);
  EXPECT_FALSE(log.contains("Enabling data collection."));
  // With the check failed, analytics must not even have created its log file.
  EXPECT_FALSE(std::filesystem::exists(folder.path / services::cloud::LocalAnalytics::kLogFile));
  const std::string error =
      "Could not resolve all Firebase dependencies: " +
      std::string(dependency_status_name(DependencyStatus::UnavailableMissing));
  // Both components run the check, so the same line is expected twice.
  ASSERT_TRUE(frames_until([&] { return log.count(error) == 2; }));

  // A message is a child of "messages"; writing one shows that the handlers were attached in spite
  // of the failed check.
  ASSERT_TRUE(cloud->root_reference()
                  .child("messages")
                  .child("1")
                  .update_children({{"from", Value::text("ops")}, {"body", Value::text("hi")}})
                  .wait_for(std::chrono::seconds(10)));
  ASSERT_TRUE(frames_until([&] { return log.contains("Received a new message from: ops"); }));
}

}  // namespace
