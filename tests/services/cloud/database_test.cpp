#include "services/cloud/database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "engine/core/log.h"
#include "services/cloud/sqlite_database_backend.h"
#include "tests/services/cloud/pump.h"
#include "tests/support/temp_folder.h"

namespace services::cloud {
namespace {

using services_test::finishes;
using services_test::pump_until;

// Holds the worker inside one request until opened (at the latest when the
// test ends, so a failed check never leaves the worker stuck).
class Gate {
 public:
  ~Gate() { open(); }
  void open() { open_ = true; }
  std::function<void()> hold() {
    return [this] {
      entered_ = true;
      while (!open_) std::this_thread::yield();
    };
  }
  void wait_until_held() const {
    while (!entered_) std::this_thread::yield();
  }

 private:
  std::atomic<bool> open_{false};
  std::atomic<bool> entered_{false};
};

class DatabaseTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir_ / "cloud.sqlite3"; }
  void open(std::size_t queue_limit = SqliteDatabaseBackend::kDefaultQueueLimit) {
    database_.reset();
    backend_ =
        std::make_shared<SqliteDatabaseBackend>(file(), queue_limit, std::chrono::milliseconds(20));
    database_ = std::make_unique<Database>(backend_, queue_);
  }
  void SetUp() override { open(); }

  DataSnapshot read(const DatabaseReference& ref) {
    auto task = ref.get_value();
    EXPECT_TRUE(finishes(task));
    EXPECT_TRUE(task.is_completed()) << task.error();
    return task.is_completed() ? task.result() : DataSnapshot();
  }
  void write(const Task<void>& task) {
    ASSERT_TRUE(finishes(task));
    ASSERT_TRUE(task.is_completed()) << task.error();
  }

  testing_support::TempFolder dir_;
  engine::MainThreadQueue queue_;
  std::shared_ptr<SqliteDatabaseBackend> backend_;
  std::unique_ptr<Database> database_;
};

TEST_F(DatabaseTest, ScoreRecordIsAFloatUnderUserAndPlayerAndTheLaterWriteWins) {
  auto record = database_->root_reference().child("Ada").child("Zed");
  write(record.set_value(20.15f));
  write(record.set_value(12.34f));
  const auto snapshot = read(database_->reference("Ada/Zed"));
  ASSERT_TRUE(snapshot.value().has_value());
  EXPECT_EQ(snapshot.value()->kind(), Value::Kind::Float);
  EXPECT_EQ(snapshot.value()->to_text(), "12.34");
  EXPECT_FALSE(read(database_->reference("n3")).value().has_value())
      << "a missing node has no value";
}

TEST_F(DatabaseTest, ChildKeysAreSingleSegmentsEvenWithSlashesDotsOrNothing) {
  auto root = database_->root_reference();
  write(root.child("a/b").set_value(Value::text("slash")));
  write(root.child(".").set_value(Value::text("dot")));
  write(root.child("").set_value(Value::text("empty")));
  write(root.child("a").child("b").set_value(Value::text("nested")));

  open();  // and they survive a restart
  root = database_->root_reference();
  EXPECT_EQ(read(root.child("a/b")).value(), Value::text("slash"));
  EXPECT_EQ(read(root.child(".")).value(), Value::text("dot"));
  EXPECT_EQ(read(root.child("")).value(), Value::text("empty"));
  EXPECT_EQ(read(database_->reference("a/b")).value(), Value::text("nested"));
  EXPECT_EQ(database_->reference("/a//b/").path(), (Path{"a", "b"}));

  const auto all = read(root);
  std::vector<std::string> keys;
  for (const auto& child : all.children()) keys.push_back(child.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"", ".", "a", "a/b"}));
}

TEST_F(DatabaseTest, AValueReplacesTheSubtreeAndRemovingPrunesEmptyParents) {
  auto user = database_->reference("Ada");
  write(user.child("Zed").set_value(1.0f));
  write(user.child("Kim").set_value(2.0f));
  write(user.set_value(Value::integer(5)));
  auto snapshot = read(user);
  EXPECT_EQ(snapshot.value(), Value::integer(5));
  EXPECT_TRUE(snapshot.children().empty());

  write(user.child("Zed").set_value(3.0f));  // the plain value gives way to children
  EXPECT_FALSE(read(user).value().has_value());
  write(user.child("Zed").remove_value());
  EXPECT_FALSE(read(user).exists());
  EXPECT_TRUE(read(database_->root_reference()).children().empty());
}

TEST_F(DatabaseTest, SubscribersHearChangesOnTheMainThreadUntilUnsubscribed) {
  std::vector<std::string> seen;
  std::thread::id handler_thread;
  auto subscription =
      database_->reference("n1").subscribe_value_changed([&](const ValueChangedArgs& args) {
        handler_thread = std::this_thread::get_id();
        EXPECT_FALSE(args.error);
        EXPECT_EQ(args.sender, database_->reference("n1"));
        seen.push_back(args.snapshot.value() ? args.snapshot.value()->to_text() : "<none>");
      });
  ASSERT_TRUE(pump_until(queue_, [&] { return seen.size() == 1; }));
  EXPECT_EQ(seen[0], "<none>");
  EXPECT_EQ(handler_thread, std::this_thread::get_id());

  write(database_->reference("n1").set_value(Value::text("hello")));
  write(database_->reference("n2").set_value(Value::text("unrelated")));
  ASSERT_TRUE(pump_until(queue_, [&] { return seen.size() == 2; }));
  EXPECT_EQ(seen[1], "hello");

  // Another process writing the same file: a second connection of its own.
  {
    SqliteDatabaseBackend other(file());
    auto other_write = other.write({Write{{"n1"}, Value::text("from outside")}});
    ASSERT_TRUE(finishes(other_write));
  }
  ASSERT_TRUE(pump_until(queue_, [&] { return seen.size() == 3; }));
  EXPECT_EQ(seen[2], "from outside");

  write(database_->reference("n1").set_value(Value::text("changed")));
  subscription.unsubscribe();  // the change may already be queued: still not delivered
  for (int i = 0; i < 20; ++i) {
    queue_.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(DatabaseTest, AFullQueueFaultsNewRequestsAtOnce) {
  open(/*queue_limit=*/2);
  Gate gate;
  backend_->run_on_worker(gate.hold());
  gate.wait_until_held();
  std::vector<Task<void>> writes;
  writes.reserve(3);
  for (int i = 0; i < 3; ++i)
    writes.push_back(database_->reference("n" + std::to_string(i)).set_value(1.0f));
  EXPECT_FALSE(writes[1].is_done());
  ASSERT_TRUE(writes[2].is_faulted());
  EXPECT_EQ(writes.back().error(), "database queue is full");
  gate.open();
  ASSERT_TRUE(finishes(writes.front()));
  EXPECT_TRUE(writes.front().is_completed());
}

TEST_F(DatabaseTest, ReadsOfANodeStillPendingAreShared) {
  Gate gate;
  backend_->run_on_worker(gate.hold());
  auto first = database_->reference("n1").get_value();
  auto second = database_->reference("n1").get_value();
  auto other = database_->reference("n2").get_value();
  EXPECT_TRUE(first.same_as(second));
  EXPECT_FALSE(first.same_as(other));
  database_->reference("n1").set_value(Value::text("x"));
  EXPECT_FALSE(first.same_as(database_->reference("n1").get_value()))
      << "a write starts a fresh read";
  gate.open();
  ASSERT_TRUE(finishes(second));
}

TEST_F(DatabaseTest, StoppingCancelsQueuedReadsButCarriesOutQueuedWrites) {
  Gate gate;
  backend_->run_on_worker(gate.hold());
  auto queued = database_->reference("n1").get_value();
  auto write = database_->reference("Tester").child("Ann").set_value(12.34f);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gate.open();
  });
  database_.reset();
  backend_.reset();  // joins the worker once the blocker lets go
  releaser.join();
  EXPECT_TRUE(queued.is_cancelled());
  EXPECT_TRUE(write.is_completed()) << "a score saved as the game quits is not lost";
}

TEST(DatabaseUnopenable, EveryRequestFaultsWithAClearErrorAndSubscribersHearIt) {
  testing_support::TempFolder dir;
  for (const auto& bad : {dir / "missing-folder/cloud.sqlite3", dir.path}) {
    engine::LogCapture log;
    engine::MainThreadQueue queue;
    Database database(std::make_shared<SqliteDatabaseBackend>(bad), queue);
    auto read = database.reference("n1").get_value();
    auto write = database.reference("n1").set_value(1.0f);
    ASSERT_TRUE(finishes(read) && finishes(write));
    EXPECT_TRUE(read.is_faulted());
    EXPECT_TRUE(write.is_faulted());
    EXPECT_NE(read.error().find("cannot open the cloud database"), std::string::npos)
        << read.error();
    EXPECT_EQ(log.count("cannot open the cloud database"), 1);

    std::optional<std::string> error;
    auto subscription = database.reference("check").subscribe_value_changed(
        [&](const ValueChangedArgs& args) { error = args.error; });
    ASSERT_TRUE(pump_until(queue, [&] { return error.has_value(); }));
  }
}

}  // namespace
}  // namespace services::cloud
