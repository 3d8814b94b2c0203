#include "services/cloud/database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "engine/core/log.h"
#include "engine/sqlite/database.h"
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

// Counts the reads that reach the backend.
class CountingBackend final : public DatabaseBackend {
 public:
  explicit CountingBackend(std::shared_ptr<DatabaseBackend> inner) : inner_(std::move(inner)) {}
  Task<void> write(std::vector<Write> writes) override { return inner_->write(std::move(writes)); }
  Task<DataSnapshot> read(Path path) override {
    ++reads;
    return inner_->read(std::move(path));
  }
  std::uint64_t subscribe(Path path, std::function<void(const NodeChange&)> on_change) override {
    return inner_->subscribe(std::move(path), std::move(on_change));
  }
  void unsubscribe(std::uint64_t id) override { inner_->unsubscribe(id); }
  std::atomic<int> reads{0};

 private:
  std::shared_ptr<DatabaseBackend> inner_;
};

TEST_F(DatabaseTest, PollsThatJoinAPendingReadEachRunOnItsResult) {
  write(database_->reference("n2").set_value(Value::integer(42)));
  auto counting = std::make_shared<CountingBackend>(backend_);
  Database polled(counting, queue_);
  Gate gate;
  backend_->run_on_worker(gate.hold());
  gate.wait_until_held();
  std::atomic<int> heard{0};
  std::vector<Task<void>> polls;
  polls.reserve(10);
  for (int frame = 0; frame < 10; ++frame)
    polls.push_back(
        polled.reference("n2").get_value().continue_with([&heard](const Task<DataSnapshot>& read) {
          if (read.is_completed() && read.result().value()->to_text() == "42") ++heard;
        }));
  EXPECT_EQ(counting->reads.load(), 1) << "one read in flight per path";
  gate.open();
  for (const auto& poll : polls) ASSERT_TRUE(finishes(poll));
  EXPECT_EQ(heard.load(), 10);
  ASSERT_TRUE(finishes(polled.reference("n2").get_value()));
  EXPECT_EQ(counting->reads.load(), 2) << "a poll after the read ended asks again";
}

TEST_F(DatabaseTest, AWatchedNodeIsReadFromTheListenersCopyUntilAWriteTouchesIt) {
  write(database_->reference("n1").set_value(Value::text("old")));
  auto counting = std::make_shared<CountingBackend>(backend_);
  Database polled(counting, queue_);
  std::string shown;
  auto watch = polled.reference("n1").subscribe_value_changed([&](const ValueChangedArgs& args) {
    if (!args.error && args.snapshot.value()) shown = args.snapshot.value()->to_text();
  });
  ASSERT_TRUE(pump_until(queue_, [&] { return shown == "old"; }));
  for (int frame = 0; frame < 5; ++frame) {
    auto read = polled.reference("n1").get_value();
    ASSERT_TRUE(read.is_completed());
    EXPECT_EQ(read.result().value()->to_text(), "old");
  }
  EXPECT_EQ(counting->reads.load(), 0);

  // Through this database: no read after the write may answer from before it.
  write(polled.reference("n1").set_value(Value::text("new")));
  auto after = polled.reference("n1").get_value();
  ASSERT_TRUE(finishes(after));
  EXPECT_EQ(after.result().value()->to_text(), "new");
  // A child's write is a write of the watched node too.
  write(polled.reference("n1").child("x").set_value(Value::integer(1)));
  auto below = polled.reference("n1").get_value();
  ASSERT_TRUE(finishes(below));
  EXPECT_FALSE(below.result().value()) << "the node now holds children";

  // Another writer on the file: the copy follows once the listener hears it.
  {
    engine::MainThreadQueue other_queue;
    Database other(std::make_shared<SqliteDatabaseBackend>(file()), other_queue);
    write(other.reference("n1").set_value(Value::text("elsewhere")));
  }
  ASSERT_TRUE(pump_until(queue_, [&] { return shown == "elsewhere"; }));
  const int reads = counting->reads.load();
  auto synced = polled.reference("n1").get_value();
  ASSERT_TRUE(synced.is_completed());
  EXPECT_EQ(synced.result().value()->to_text(), "elsewhere");
  EXPECT_EQ(counting->reads.load(), reads);

  watch.unsubscribe();
  ASSERT_TRUE(finishes(polled.reference("n1").get_value()));
  EXPECT_EQ(counting->reads.load(), reads + 1) << "without a listener every read asks";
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

TEST(DatabaseUnopenable, ReadsFaultWithAClearErrorWritesWaitAndSubscribersHearIt) {
  testing_support::TempFolder dir;
  for (const auto& bad : {dir / "missing-folder/cloud.sqlite3", dir.path}) {
    engine::LogCapture log;
    engine::MainThreadQueue queue;
    auto database = std::make_unique<Database>(
        std::make_shared<SqliteDatabaseBackend>(bad, 16, std::chrono::milliseconds(20),
                                                std::chrono::milliseconds(5)),
        queue);
    auto read = database->reference("n1").get_value();
    auto write = database->reference("n1").set_value(1.0f);
    ASSERT_TRUE(finishes(read));
    EXPECT_TRUE(read.is_faulted());
    EXPECT_NE(read.error().find("cannot open the cloud database"), std::string::npos)
        << read.error();

    std::optional<std::string> error;
    auto subscription = database->reference("check").subscribe_value_changed(
        [&](const ValueChangedArgs& args) { error = args.error; });
    ASSERT_TRUE(pump_until(queue, [&] { return error.has_value(); }));
    // Retried all along, told once.
    EXPECT_FALSE(write.is_done());
    EXPECT_EQ(log.count("cannot open the cloud database"), 1);

    subscription.unsubscribe();
    database.reset();  // the last try fails: the write ends with the reason, in one line
    ASSERT_TRUE(write.is_faulted());
    EXPECT_NE(write.error().find("closed before"), std::string::npos) << write.error();
    EXPECT_EQ(log.count("closed before 1 queued writes"), 1);
  }
}

DataSnapshot read_with(SqliteDatabaseBackend& backend, Path path, std::string* error = nullptr) {
  auto task = backend.read(std::move(path));
  EXPECT_TRUE(finishes(task));
  if (error) *error = task.is_faulted() ? task.error() : "";
  return task.is_completed() ? task.result() : DataSnapshot();
}

void exec_on(const std::filesystem::path& file, const std::string& sql) {
  engine::sqlite::Error error;
  auto db = engine::sqlite::Database::open(file, std::chrono::seconds(5), error);
  ASSERT_TRUE(db) << error.message;
  ASSERT_TRUE(db->exec(sql, &error)) << error.message;
}

TEST_F(DatabaseTest, AChainTwentyThousandDeepIsRefusedWithAClearErrorAndOneOfAThousandReads) {
  write(database_->reference("a").set_value(Value::integer(1)));
  database_.reset();
  backend_.reset();
  exec_on(file(),
          "BEGIN;"
          "INSERT INTO nodes (id, parent, key) VALUES (100, 1, 'deep');"
          "WITH RECURSIVE n(i) AS (SELECT 101 UNION ALL SELECT i + 1 FROM n WHERE i < 20100)"
          "  INSERT INTO nodes (id, parent, key) SELECT i, i - 1, 'k' FROM n;"
          "UPDATE nodes SET kind = 1, value = 7 WHERE id = 20100;"
          "INSERT INTO nodes (id, parent, key) VALUES (30000, 1, 'thousand');"
          "WITH RECURSIVE n(i) AS (SELECT 30001 UNION ALL SELECT i + 1 FROM n WHERE i < 30999)"
          "  INSERT INTO nodes (id, parent, key) SELECT i, i - 1, 'k' FROM n;"
          "UPDATE nodes SET kind = 1, value = 8 WHERE id = 30999;"
          "COMMIT;");
  SqliteDatabaseBackend backend(file());
  std::string error;
  read_with(backend, {"deep"}, &error);
  EXPECT_NE(error.find("nested more than 1000 levels"), std::string::npos) << error;
  read_with(backend, {}, &error);  // the whole tree, as list-scores reads it
  EXPECT_NE(error.find("nested more than 1000 levels"), std::string::npos) << error;

  const DataSnapshot thousand = read_with(backend, {"thousand"}, &error);
  EXPECT_EQ(error, "");
  int depth = 0;
  const DataSnapshot* node = &thousand;
  while (!node->children().empty()) {
    node = &node->children().front();
    ++depth;
  }
  EXPECT_EQ(depth, 999);
  EXPECT_EQ(node->value(), Value::integer(8));
  EXPECT_EQ(read_with(backend, {"a"}).value(), Value::integer(1));
}

TEST(DatabaseLoops, ANodeThatIsItsOwnAncestorFaultsTheReadWithAClearError) {
  struct Case {
    const char* name;
    const char* sql;
    bool a_reads;  // whether "a" still reads (the loop is not below it)
  };
  const Case cases[] = {
      {"the root is its own parent", "UPDATE nodes SET parent = 1 WHERE id = 1", true},
      {"a loop through the root",
       "UPDATE nodes SET parent = (SELECT id FROM nodes WHERE key = 'b') WHERE id = 1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempFolder dir;
    const auto file = dir / "cloud.sqlite3";
    {
      SqliteDatabaseBackend backend(file);
      ASSERT_TRUE(finishes(backend.write({Write{{"a", "b"}, Value::integer(1)}})));
    }
    exec_on(file, c.sql);
    SqliteDatabaseBackend backend(file);
    std::string error;
    read_with(backend, {}, &error);
    EXPECT_NE(error.find("is its own ancestor"), std::string::npos) << error;
    read_with(backend, {"a"}, &error);
    EXPECT_EQ(error.empty(), c.a_reads) << error;
    // Writes and removals still end (no endless walk up or down).
    auto removal = backend.write({Write{{"a"}, std::nullopt}});
    ASSERT_TRUE(finishes(removal));
  }
}

TEST(DatabaseRecovery, AFileLockedAtStartTakesEveryWriteOnceReleased) {
  testing_support::TempFolder dir;
  const auto file = dir / "cloud.sqlite3";
  { SqliteDatabaseBackend made(file); }
  engine::sqlite::Error error;
  auto holder = engine::sqlite::Database::open(file, std::chrono::seconds(1), error);
  ASSERT_TRUE(holder);
  ASSERT_TRUE(holder->exec("PRAGMA journal_mode=DELETE; BEGIN EXCLUSIVE", &error)) << error.message;
  engine::LogCapture log;
  SqliteDatabaseBackend backend(file, 1024, std::chrono::milliseconds(20),
                                std::chrono::milliseconds(20));
  std::vector<Task<void>> writes;
  writes.reserve(400);
  for (int i = 0; i < 400; ++i)
    writes.push_back(backend.write({Write{{"scores", std::to_string(i)}, Value::integer(i)}}));
  // Longer than the store's busy timeout (2 s), so the open fails and is retried.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_FALSE(writes.back().is_done());
  ASSERT_TRUE(holder->exec("COMMIT", &error));
  for (auto& w : writes) ASSERT_TRUE(finishes(w) && w.is_completed()) << w.error();
  EXPECT_EQ(read_with(backend, {"scores"}).children().size(), 400u);
  ASSERT_EQ(log.lines().size(), 2u);  // one when it failed, one when it recovered
  EXPECT_EQ(log.lines()[0].level, engine::LogLevel::Error);
  EXPECT_EQ(log.lines()[1].level, engine::LogLevel::Info);
}

}  // namespace
}  // namespace services::cloud
