/*
 * Runs the SQLite wrapper and the store opener against real files in a temporary folder. The
 * connection tests open one or more Database objects on one file and read row counts and error
 * codes to see what rollback, lock waiting and statement reuse leave behind. The store tests write
 * damaged or foreign files by hand, pass them to open_store or move_aside, and compare the bytes
 * on disk, the returned status and the captured log. The folder is declared ahead of the
 * connections in each test, so they are destroyed before it.
 */
#include "engine/sqlite/database.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "engine/core/log.h"
#include "engine/sqlite/store_file.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace engine::sqlite;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A failed open is recorded without ending the test: the caller gets a default-constructed
// Database, and its own ASSERT on the first exec is what stops it. `busy` is how long this
// connection waits for a lock held by another.
Database open_or_fail(const fs::path& file, std::chrono::milliseconds busy = 1000ms) {
  Error error;
  auto db = Database::open(file, busy, error);
  EXPECT_TRUE(db) << error.message;
  return db ? std::move(*db) : Database();
}

// Returns -1 when the query yields no row, a value no count can have, so a failed read is not
// mistaken for an empty table.
std::int64_t count_rows(Database& db) {
  auto count = db.cached("SELECT count(*) FROM t");
  return count->step() ? count->column_int(0) : -1;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Values 1, 2 and 3 are inserted in three transactions, and only the first one commits.
TEST(SqliteDatabase, ATransactionLeftByAnExceptionOrAFailureRollsBack) {
  testing_support::TempFolder tmp;
  Database db = open_or_fail(tmp.path / "t.db");
  ASSERT_TRUE(db.exec("CREATE TABLE t (v INTEGER NOT NULL)"));
  {
    Transaction tx(db);
    ASSERT_TRUE(tx.open());
    ASSERT_TRUE(db.cached("INSERT INTO t (v) VALUES (?1)")->bind(1, 1).run());
    ASSERT_TRUE(tx.commit());
  }
  try {
    Transaction tx(db);
    db.cached("INSERT INTO t (v) VALUES (?1)")->bind(1, 2).run();
    // Unwinding destroys tx before the handler runs, so its destructor alone has to undo the row
    // with value 2.
    throw std::runtime_error("a store's own check failed");
  } catch (const std::runtime_error&) {
  }
  {
    Transaction tx(db);
    auto insert = db.cached("INSERT INTO t (v) VALUES (?1)");
    EXPECT_TRUE(insert->bind(1, 3).run());
    // The statement has already run once, so this also needs run() to leave it ready for another
    // bind. In SQLite a constraint failure undoes just the failing statement: the row with value 3
    // is still pending until tx is destroyed.
    EXPECT_FALSE(insert->bind_null(1).run());  // NOT NULL: the step fails, with its reason
    EXPECT_NE(insert->error().message.find("NOT NULL"), std::string::npos)
        << insert->error().message;
  }  // never committed
  EXPECT_EQ(count_rows(db), 1);

  // The connection is not left inside a transaction: a new one begins.
  Transaction tx(db);
  // SQLite refuses a BEGIN inside an open transaction, so this succeeds only if both abandoned
  // ones were really ended.
  EXPECT_TRUE(tx.open()) << tx.error().message;
}

TEST(SqliteDatabase, ALockHeldByAnotherConnectionIsWaitedForThenReportedAsBusy) {
  testing_support::TempFolder tmp;
  const fs::path file = tmp.path / "t.db";
  Database holder = open_or_fail(file);
  ASSERT_TRUE(holder.exec("CREATE TABLE t (v INTEGER)"));
  // 20 ms keeps the expected failure quick. The 60 s of the next connection is far above the 100
  // ms the lock is held, so a slow machine does not turn the wait into a timeout.
  Database impatient = open_or_fail(file, 20ms);
  Database patient = open_or_fail(file, 60s);

  auto lock = std::make_unique<Transaction>(holder);
  ASSERT_TRUE(lock->open());
  ASSERT_TRUE(holder.exec("INSERT INTO t VALUES (1)"));
  {
    Transaction blocked(impatient);
    // A plain SQLite BEGIN takes no lock before the first access. Being refused here needs a
    // transaction that asks for the write lock as it starts.
    EXPECT_FALSE(blocked.open());
    EXPECT_TRUE(is_busy(blocked.error().code)) << blocked.error().code;
    // A locked file is healthy, so busy must stay distinct from damage.
    EXPECT_FALSE(is_damage(blocked.error().code));
    EXPECT_EQ(blocked.error().message, "database is locked");
  }

  // Released while the other waits: the wait ends in success.
  std::thread release([&] {
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(lock->commit());
  });
  // The constructor begins the transaction and so does the waiting, while the other thread commits
  // on `holder`. Joining before the checks ensures that the commit has finished.
  Transaction waited(patient);
  release.join();
  ASSERT_TRUE(waited.open()) << waited.error().message;
  EXPECT_TRUE(patient.exec("INSERT INTO t VALUES (2)"));
  EXPECT_TRUE(waited.commit());
  // Row 1 from the holder and row 2 from the patient connection. Reading through `impatient` also
  // shows that a refused transaction leaves its connection usable.
  EXPECT_EQ(count_rows(impatient), 2);
}

TEST(SqliteDatabase, ACachedStatementIsResetAfterEachUseSoItHoldsNoLock) {
  testing_support::TempFolder tmp;
  const fs::path file = tmp.path / "t.db";
  Database reader = open_or_fail(file);
  // Two rows are needed: after one step the SELECT is unfinished and keeps its read lock, which
  // stops another connection from committing.
  ASSERT_TRUE(reader.exec("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2)"));
  Database writer = open_or_fail(file, 20ms);
  // The second round asks for the same SQL again, so a statement that was returned without being
  // rewound would not start at value 1.
  for (int round = 0; round < 2; ++round) {
    {
      // One row read of two: the read stays open while the lease lasts.
      auto select = reader.cached("SELECT v FROM t ORDER BY v");
      ASSERT_TRUE(select->step());
      EXPECT_EQ(select->column_int(0), 1);
      // Lent out already: a second use of the same SQL gets its own statement.
      auto again = reader.cached("SELECT v FROM t ORDER BY v");
      // Were the two leases sharing one statement, this step would move on to value 2.
      ASSERT_TRUE(again->step());
      EXPECT_EQ(again->column_int(0), 1);
      EXPECT_FALSE(writer.exec("INSERT INTO t VALUES (3)"));
    }
    EXPECT_TRUE(writer.exec("INSERT INTO t VALUES (3)")) << writer.last_message();
  }
  // Two initial rows plus one successful insert per round; the refused inserts add nothing.
  EXPECT_EQ(count_rows(reader), 4);
}

TEST(SqliteStoreFile, ADamagedFileIsMovedAsideOrKeptAsTheStoreAsks) {
  struct Case {
    const char* name;
    bool garbage;  // not a database at all; else a database the store's check rejects
    OnDamage on_damage;
    OpenedStore::Status status;
    bool moved;
  };
  // Kept garbage ends as CannotOpen because it fails before the store's check can run, while a
  // kept foreign database opens and gets Damaged from the check's verdict.
  const Case cases[] = {
      {"garbage, moved aside", true, OnDamage::MoveAside, OpenedStore::Status::Opened, true},
      {"garbage, kept", true, OnDamage::Keep, OpenedStore::Status::CannotOpen, false},
      {"foreign, moved aside", false, OnDamage::MoveAside, OpenedStore::Status::Opened, true},
      {"foreign, kept", false, OnDamage::Keep, OpenedStore::Status::Damaged, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempFolder tmp;
    const fs::path file = tmp.path / "store.db";
    if (c.garbage) {
      // The temporary stream closes at the end of the statement, so the bytes are on disk before
      // they are read back.
      std::ofstream(file, std::ios::binary) << std::string(4096, 'x');
    } else {
      ASSERT_TRUE(open_or_fail(file).exec("CREATE TABLE other (x)"));
    }
    const std::string bytes = read_file(file);

    int verified = 0;
    const Verify verify = [&](Database& db, std::string& reason) {
      ++verified;
      // Only the foreign database has this row. The fresh file that replaces it has none, so the
      // second check ends in Good.
      Statement other(db, "SELECT 1 FROM sqlite_master WHERE name = 'other'");
      if (!other.step()) return Verdict::Good;
      reason = "a table of another program";
      return Verdict::Damaged;
    };
    engine::LogCapture log;
    OpenedStore opened =
        open_store(file, {1000ms, c.on_damage, "Store", "with an empty store"}, verify);
    EXPECT_EQ(opened.status, c.status) << opened.reason;
    EXPECT_EQ(opened.db.has_value(), c.status == OpenedStore::Status::Opened);

    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(tmp.path))
      if (e.path().filename().string().starts_with("store.db.damaged-")) aside.push_back(e.path());
    if (!c.moved) {
      EXPECT_TRUE(aside.empty());
      EXPECT_EQ(read_file(file), bytes);  // left as it was
      EXPECT_FALSE(opened.reason.empty());
      EXPECT_TRUE(log.lines().empty());
      continue;
    }
    // The file is set aside as it was, one line names the new place, and a
    // fresh file takes the old name.
    ASSERT_EQ(aside.size(), 1u);
    const fs::path& moved = aside[0];
    EXPECT_EQ(read_file(moved), bytes);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, engine::LogLevel::Error);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The reason inside the brackets is left open.
    EXPECT_EQ(log.lines()[0].text.rfind("Store: " + file.string() + " is damaged (", 0), 0u)
        << log.lines()[0].text;
    EXPECT_TRUE(log.contains("moved it to " + moved.string() + " and started with an empty store"));
    // Garbage never reaches the check, so only the fresh file counts: 1. A foreign database is
    // checked and rejected, then its replacement is checked: 2.
    EXPECT_EQ(verified, c.garbage ? 1 : 2);  // the fresh file is checked too
    ASSERT_TRUE(opened.db->exec("CREATE TABLE mine (x)"));
  }
}

// SQLite finds a rollback journal by the database's name plus "-journal". One left at the old name
// could be applied to the fresh file, and the moved file would lose the journal it may need for
// recovery.
TEST(SqliteStoreFile, AJournalLeftBesideADamagedFileGoesAsideWithIt) {
  testing_support::TempFolder tmp;
  const fs::path file = tmp.path / "store.db";
  std::ofstream(file) << "damaged";
  std::ofstream(tmp.path / "store.db-journal") << "its journal";
  const auto aside = move_aside(file);
  ASSERT_TRUE(aside);
  EXPECT_EQ(read_file(*aside), "damaged");
  EXPECT_EQ(read_file(aside->string() + "-journal"), "its journal");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(tmp.path / "store.db-journal"));

  // A second one the same second gets a name of its own.
  std::ofstream(file) << "damaged again";
  const auto second = move_aside(file);
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *aside);
  // The second move must not overwrite what the first one saved.
  EXPECT_EQ(read_file(*aside), "damaged");
}

// A check that could not finish says nothing about the contents, so the file stays in place even
// under OnDamage::MoveAside.
TEST(SqliteStoreFile, AFailedCheckThatIsNoDamageLeavesTheFileAlone) {
  testing_support::TempFolder tmp;
  const fs::path file = tmp.path / "store.db";
  ASSERT_TRUE(open_or_fail(file).exec("CREATE TABLE t (v)"));
  engine::LogCapture log;
  const OpenedStore opened = open_store(file, {1000ms, OnDamage::MoveAside, "Store", "afresh"},
                                        [](Database&, std::string& reason) {
                                          reason = "disk I/O error";
                                          return Verdict::Failed;
                                        });
  EXPECT_EQ(opened.status, OpenedStore::Status::CannotRead);
  EXPECT_EQ(opened.reason, "disk I/O error");
  EXPECT_TRUE(log.lines().empty());
  // The single entry is store.db itself: no moved copy and no leftover journal.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path), fs::directory_iterator()), 1);
}

}  // namespace
