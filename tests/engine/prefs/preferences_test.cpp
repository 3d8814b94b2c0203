/*
 * Puts the key-value store through reopening, damage, locks, a full disk and read-only places, and
 * checks what is kept, logged and recovered. The usual path is to change values in memory, hand
 * them over with save or with flush, which waits up to a limit, and then open another Preferences
 * on the same file to see what landed. Where log lines are counted, the capture starts after any
 * healthy setup, so the count covers only the trouble. A lasting failure may log one Error line
 * however often it is retried, and its recovery one Info line.
 */
#include "engine/prefs/preferences.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <thread>

#include "engine/core/log.h"
#include "engine/sqlite/store_file.h"
#include "tests/support/fault_fs.h"
#include "tests/support/temp_folder.h"

namespace {

using engine::Preferences;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kWait = 10s;  // far longer than any healthy write takes

// Polls `done` until it holds or the time runs out.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so it is checked at least once even with a limit of
  // zero.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // Stream buffer iterators copy the bytes as they are, without skipping white space; a file that
  // cannot be opened gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs SQL on the store's file from the outside, as another program would.
void exec_on(const fs::path& p, const char* sql) {
  sqlite3* db = nullptr;
  // sqlite3_open creates a missing file, which the foreign-table case relies on. A failed ASSERT
  // here leaves only this helper; the calling test runs on.
  ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);  // the store's writer may be retrying just now
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

std::vector<fs::path> damaged_files(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename().string().find(".damaged-") != std::string::npos)
      out.push_back(e.path());
  }
  return out;
}

TEST(Preferences, AbsentKeysAndOtherKindsReadAsTheDefaultOfTheKindRead) {
  Preferences p;
  EXPECT_EQ(p.get_int("savetime"), 0);
  EXPECT_EQ(p.get_float("savetime"), 0.0f);
  EXPECT_EQ(p.get_string("savetime"), "");
  EXPECT_FALSE(p.has_key("savetime"));

  p.set_float("savetime", 12.5f);
  EXPECT_TRUE(p.has_key("savetime"));
  EXPECT_EQ(p.get_float("savetime"), 12.5f);
  // Nothing is converted: 12.5 stored as a float reads as 0 through get_int, not 12.
  EXPECT_EQ(p.get_int("savetime"), 0);
  EXPECT_EQ(p.get_string("savetime"), "");

  p.set_string("savetime", "7");  // writing replaces the kind too
  EXPECT_EQ(p.get_float("savetime"), 0.0f);
  EXPECT_EQ(p.get_string("savetime"), "7");

  p.set_int("r", 3);
  p.set_string("a", "x");
  // Keys come back sorted, not in the order of writing.
  EXPECT_EQ(p.keys(), (std::vector<std::string>{"a", "r", "savetime"}));
  p.delete_key("r");
  p.delete_key("never-there");
  EXPECT_EQ(p.keys(), (std::vector<std::string>{"a", "savetime"}));
  p.delete_all();
  EXPECT_TRUE(p.keys().empty());
  EXPECT_FALSE(p.persistent());
  EXPECT_TRUE(p.flush(kWait));
}

TEST(Preferences, EveryValueAndKeyComesBackExactlyAfterReopening) {
  testing_support::TempFolder tmp;
  // Nothing here creates these two folders; persistent() below shows that opening the store made
  // them.
  const fs::path file = tmp.path / "nested" / "folder" / "prefs.sqlite3";
  // These are values that decimal text or a plain comparison could blur, the smallest denormal,
  // negative zero, infinity and NaN among them.
  const float floats[] = {
      0.1f,    12.34f,       1e-30f, FLT_MAX,  -FLT_MAX,
      FLT_MIN, FLT_TRUE_MIN, -0.0f,  INFINITY, std::numeric_limits<float>::quiet_NaN()};
  const std::string long_key(10'000, 'k');
  // Quotes and SQL text would break a statement pasted together from strings. The explicit length
  // of 10 keeps the part after the nul, which a plain literal would lose.
  const std::string odd_keys[] = {"it's",
                                  "say \"hi\"",
                                  "a/b\\c",
                                  "\xF0\x9F\x9A\x80 rocket",
                                  "'); DROP TABLE prefs; --",
                                  long_key,
                                  std::string("nul\0inside", 10),
                                  ""};
  {
    Preferences p(file);
    ASSERT_TRUE(p.persistent());
    for (std::size_t i = 0; i < std::size(floats); ++i)
      p.set_float("f" + std::to_string(i), floats[i]);
    p.set_int("min", INT32_MIN);
    p.set_int("max", INT32_MAX);
    for (const auto& k : odd_keys) p.set_string(k, k + "=value\n\xC3\xA9");
    ASSERT_TRUE(p.flush(kWait));
  }
  Preferences p(file);
  for (std::size_t i = 0; i < std::size(floats); ++i) {
    // Bits are compared because NaN is unequal to itself and -0.0 equals 0.0, so == would fail on
    // the first and miss a lost sign on the second.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(p.get_float("f" + std::to_string(i))),
              std::bit_cast<std::uint32_t>(floats[i]))
        << floats[i];
  }
  EXPECT_EQ(p.get_int("min"), INT32_MIN);
  EXPECT_EQ(p.get_int("max"), INT32_MAX);
  for (const auto& k : odd_keys)
    EXPECT_EQ(p.get_string(k), k + "=value\n\xC3\xA9") << k.substr(0, 20);
  // 10 floats, 2 integers and 8 odd keys make 20; fewer would mean that two keys were merged or
  // one was lost.
  EXPECT_EQ(p.keys().size(), std::size(floats) + 2 + std::size(odd_keys));
}

TEST(Preferences, OnlySavedChangesReachTheFileDeletesIncluded) {
  testing_support::TempFolder tmp;
  const fs::path file = tmp.path / "prefs.sqlite3";
  {
    Preferences p(file);
    p.set_string("slomo", "3");
    p.set_string("doubleshoot", "4");
    p.set_int("r", 2);
    ASSERT_TRUE(p.flush(kWait));
    p.set_string("slomo", "9");  // never saved
  }
  {
    Preferences p(file);
    // Destroying the store does not save: the 9 is gone and the last flushed value, 3, is read.
    EXPECT_EQ(p.get_string("slomo"), "3");
    p.delete_key("doubleshoot");
    ASSERT_TRUE(p.flush(kWait));
  }
  {
    Preferences p(file);
    EXPECT_FALSE(p.has_key("doubleshoot"));
    EXPECT_EQ(p.get_int("r"), 2);
    // Delete all, then a write in the same batch: only the write survives.
    p.delete_all();
    p.set_int("l", 5);
    ASSERT_TRUE(p.flush(kWait));
    EXPECT_TRUE(p.flush(0ms));  // nothing left to write
  }
  Preferences p(file);
  EXPECT_EQ(p.keys(), std::vector<std::string>{"l"});
}

TEST(Preferences, ASaveIsOneTransactionAndAFailedOneIsLoggedOnceAndRetriedUntilItLands) {
  testing_support::TempFolder tmp;
  const fs::path file = tmp.path / "prefs.sqlite3";
  // Short retry delays, so that the 50 ms sleep below spans several attempts.
  Preferences p(file, {1ms, 20ms});
  p.set_string("keep", "old");
  ASSERT_TRUE(p.flush(kWait));
  // Only the insert of poison is refused. RAISE(ABORT) undoes just that statement, so the rows for
  // a and b stay unless the store rolls the whole transaction back.
  exec_on(file,
          "CREATE TRIGGER refuse BEFORE INSERT ON prefs WHEN NEW.key = 'poison' "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END");

  engine::LogCapture log;
  p.delete_key("keep");
  p.set_int("a", 1);
  p.set_int("b", 2);
  p.set_int("poison", 3);  // sorts after a and b, so they were already written
  p.save();
  ASSERT_TRUE(eventually([&] { return log.contains("refused"); }));
  std::this_thread::sleep_for(50ms);  // several retries, and no further line
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].level, engine::LogLevel::Error);
  EXPECT_FALSE(p.persistent());
  EXPECT_EQ(p.get_int("a"), 1);  // reads come from memory all along
  {
    // A second store reads the file itself: keep is still there, so the delete in the same batch
    // did not land either.
    Preferences other(file);
    EXPECT_EQ(other.keys(), std::vector<std::string>{"keep"});  // nothing of the batch landed
  }

  p.set_int("c", 4);  // queued behind the failing batch, and written with it
  p.save();
  exec_on(file, "DROP TRIGGER refuse");
  // Once the trigger is gone the next attempt goes through, carrying both batches, and the
  // recovery gets a single Info line.
  ASSERT_TRUE(p.flush(kWait));
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[1].level, engine::LogLevel::Info);
  EXPECT_TRUE(p.persistent());
  Preferences reopened(file);
  EXPECT_EQ(reopened.keys(), (std::vector<std::string>{"a", "b", "c", "poison"}));
}

TEST(Preferences, ADamagedFileIsSetAsideAndTheGameStartsEmpty) {
  // Not a database, a database cut short, and one cut inside its header.
  enum class Damage { Garbage, TruncatedHalf, TruncatedHeader };
  for (Damage damage : {Damage::Garbage, Damage::TruncatedHalf, Damage::TruncatedHeader}) {
    SCOPED_TRACE(static_cast<int>(damage));
    testing_support::TempFolder tmp;
    const fs::path file = tmp.path / "prefs.sqlite3";
    if (damage == Damage::Garbage) {
      write_file(file, std::string(4096, 'x') + "not a database");
    } else {
      {
        Preferences p(file);
        // 2000 values of 100 bytes fill many pages, so the half that is kept has an intact header
        // but lacks pages the database needs.
        for (int i = 0; i < 2000; ++i)
          p.set_string("key" + std::to_string(i), std::string(100, 'v'));
        ASSERT_TRUE(p.flush(kWait));
      }
      const std::string whole = read_file(file);
      // An SQLite header is 100 bytes long, so 60 bytes cut it short.
      write_file(file, whole.substr(0, damage == Damage::TruncatedHalf ? whole.size() / 2 : 60));
    }
    // Taken before the store opens, since opening moves the file away and starts a new one under
    // its name.
    const std::string damaged_bytes = read_file(file);

    engine::LogCapture log;
    Preferences p(file);
    const auto aside = damaged_files(tmp.path);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_file(aside[0]), damaged_bytes);  // kept as it was
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, engine::LogLevel::Error);
    EXPECT_TRUE(log.contains(aside[0].string()));

    EXPECT_TRUE(p.keys().empty());
    EXPECT_TRUE(p.persistent());
    p.set_float("savetime", 20.2f);
    ASSERT_TRUE(p.flush(kWait));
    EXPECT_EQ(Preferences(file).get_float("savetime"), 20.2f);
  }
}

TEST(Preferences, ASetAsideNameNeverReplacesAnEarlierOne) {
  testing_support::TempFolder tmp;
  const fs::path file = tmp.path / "prefs.sqlite3";
  const std::string stamp = "20240131-235959";
  // The stamp is passed in, which makes the name predictable. The function only proposes a name:
  // the file appears with write_file, and from then on the same stamp gets -2.
  const fs::path first = engine::sqlite::damaged_file_name(file, stamp);
  EXPECT_EQ(first.filename(), "prefs.sqlite3.damaged-20240131-235959");
  write_file(first, "earlier");
  const fs::path second = engine::sqlite::damaged_file_name(file, stamp);
  EXPECT_EQ(second.filename(), "prefs.sqlite3.damaged-20240131-235959-2");
}

TEST(Preferences, AnUnwritableDataFolderKeepsPlayInMemoryWithOneLogLine) {
  testing_support::TempFolder tmp;
  // A plain file in the place of a folder stops the folder from being made even for root, so this
  // test needs no skip, unlike the next.
  write_file(tmp.path / "blocker", "a file where the folder should be");
  engine::LogCapture log;
  Preferences p(tmp.path / "blocker" / "korvan" / "prefs.sqlite3");
  EXPECT_FALSE(p.persistent());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].level, engine::LogLevel::Error);
  EXPECT_TRUE(log.contains((tmp.path / "blocker" / "korvan").string()));

  p.set_string("slomo", "2");
  EXPECT_EQ(p.get_string("slomo"), "2");
  // Nothing can be written, so flush waits out its 20 ms and returns false; the value stays
  // readable in memory.
  EXPECT_FALSE(p.flush(20ms));
  // The failure was told once; the wait that ran out says what is not written.
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_TRUE(log.contains("slomo"));
  EXPECT_EQ(read_file(tmp.path / "blocker"), "a file where the folder should be");
}

TEST(Preferences, AFolderWithoutWritePermissionKeepsPlayInMemory) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  testing_support::TempFolder tmp;
  const fs::path locked = tmp.path / "locked";
  fs::create_directory(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  engine::LogCapture log;
  Preferences p(locked / "prefs.sqlite3");
  EXPECT_FALSE(p.persistent());
  p.set_int("r", 1);
  EXPECT_FALSE(p.flush(20ms));
  EXPECT_EQ(log.lines().size(), 2u);
  fs::permissions(locked, fs::perms::owner_all);
}

}  // namespace

namespace {

TEST(PreferencesHostile, ALockedReadOnlyOrForeignFileLosesNothingCommittedWithOneLinePerFailure) {
  enum class Trouble { LockedAtStart, NewerVersion, ForeignColumns };
  struct Case {
    const char* name;
    Trouble trouble;
  };
  const Case cases[] = {{"locked at start, then released", Trouble::LockedAtStart},
                        {"written by a newer version: read-only", Trouble::NewerVersion},
                        {"a prefs table of another program", Trouble::ForeignColumns}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempFolder tmp;
    const fs::path file = tmp.path / "prefs.sqlite3";
    if (c.trouble == Trouble::ForeignColumns) {
      exec_on(file, "CREATE TABLE prefs (name TEXT, setting TEXT)");
    } else {
      Preferences before(file);
      before.set_float("savetime", 40.5f);
      before.set_string("slomo", "3");
      ASSERT_TRUE(before.flush(kWait));
    }
    // SQLite leaves user_version to the application; here it marks the file as written by a newer
    // store.
    if (c.trouble == Trouble::NewerVersion) exec_on(file, "PRAGMA user_version = 99");

    sqlite3* holder = nullptr;
    if (c.trouble == Trouble::LockedAtStart) {
      // A second connection holds an exclusive transaction from before the store opens until the
      // COMMIT below, so the store starts without the file's values.
      ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    engine::LogCapture log;
    Preferences p(file, {1ms, 20ms});
    p.set_string("doubleshoot", "2");  // made before the file could be read
    p.save();
    switch (c.trouble) {
      case Trouble::LockedAtStart: {
        EXPECT_FALSE(p.persistent());
        EXPECT_EQ(p.get_string("slomo"), "");  // not read yet
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(log.lines().size(), 1u);
        // The lock has to go before the flush, which would otherwise wait out its 10 s and fail.
        sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        ASSERT_TRUE(p.flush(kWait));
        // The file's values came in under the change made meanwhile.
        EXPECT_EQ(p.get_string("slomo"), "3");
        EXPECT_EQ(p.get_float("savetime"), 40.5f);
        EXPECT_EQ(p.get_string("doubleshoot"), "2");
        ASSERT_EQ(log.lines().size(), 2u);
        EXPECT_EQ(log.lines()[1].level, engine::LogLevel::Info);
        Preferences reopened(file);
        EXPECT_EQ(reopened.keys(), (std::vector<std::string>{"doubleshoot", "savetime", "slomo"}));
        break;
      }
      case Trouble::NewerVersion: {
        // What it holds shows, nothing is written over it, one line says why.
        EXPECT_EQ(p.get_string("slomo"), "3");
        EXPECT_FALSE(p.persistent());
        std::this_thread::sleep_for(50ms);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.contains("newer version"));
        // Opened after the line count is checked, as this store may log a line of its own.
        Preferences other(file);
        EXPECT_FALSE(other.has_key("doubleshoot"));
        break;
      }
      case Trouble::ForeignColumns: {
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.contains("prefs has the columns (name, setting)"));
        // The foreign table is treated like a damaged file: set aside, with a new store started in
        // its place that takes the queued change.
        EXPECT_EQ(damaged_files(tmp.path).size(), 1u);
        ASSERT_TRUE(p.flush(kWait));
        EXPECT_EQ(Preferences(file).get_string("doubleshoot"), "2");
        break;
      }
    }
  }
}

TEST(PreferencesHostile, TwoStoresOnOneFileEachWriteOnlyTheKeysTheyChanged) {
  testing_support::TempFolder tmp;
  const fs::path file = tmp.path / "prefs.sqlite3";
  Preferences a(file);
  Preferences b(file);
  for (int i = 0; i < 200; ++i) {
    a.set_int("a" + std::to_string(i), i);
    b.set_int("b" + std::to_string(i), i);
    // Saves fall at 0, 20 and so on up to 180; the keys from 181 on are written by the flushes. A
    // store that replaced the whole table would drop the other's keys and leave fewer than 400.
    if (i % 20 == 0) {
      a.save();
      b.save();
    }
  }
  ASSERT_TRUE(a.flush(kWait));
  ASSERT_TRUE(b.flush(kWait));
  EXPECT_EQ(Preferences(file).keys().size(), 400u);
}

TEST(PreferencesHostile, TwoStoresUpdatingOneKeyLoseNeitherStoresChanges) {
  testing_support::TempFolder tmp;
  const fs::path file = tmp.path / "prefs.sqlite3";
  // Builds an update: a function given the stored text that returns the new one. Returning
  // nothing, as keep does, leaves the value alone.
  const auto append = [](std::string tag) {
    return [tag = std::move(tag)](std::string_view stored) -> std::optional<std::string> {
      return std::string(stored) + tag + ";";
    };
  };
  const auto keep = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  Preferences a(file);
  Preferences b(file);
  std::string a_expected;
  for (int i = 0; i < 60; ++i) {
    // Each store reads the other's state only at its start, so any
    // read-modify-write in memory would drop the other's entries.
    const std::string n = std::to_string(i);
    // The update runs at once on the value in memory and is applied again to the file's value when
    // the batch is written. That is how a's memory shows only its own entries while the file
    // collects both.
    a.update_string("highscoreTable", append("a" + n));
    a_expected += "a" + n + ";";
    b.update_string("highscoreTable", append("b" + n));
    b.update_string("highscoreTable", keep);
    a.add_float("savetime", 1.5f);
    b.add_float("savetime", 0.25f);
    if (i % 3 == 0) b.add_float("killenemy", 1.0f);
    if (i % 2 == 0) a.save();
    if (i % 5 == 0) {
      ASSERT_TRUE(b.flush(kWait));
    }
  }
  // Reads come at once from each store's own updates.
  EXPECT_EQ(a.get_string("highscoreTable"), a_expected);
  // 60 * 1.5 = 90, without b's quarters; the file has both in the end, 60 * 1.75 = 105. These sums
  // are exact in a float.
  EXPECT_EQ(a.get_float("savetime"), 90.0f);
  ASSERT_TRUE(a.flush(kWait));
  ASSERT_TRUE(b.flush(kWait));

  Preferences after(file);
  const std::string table = after.get_string("highscoreTable");
  for (int i = 0; i < 60; ++i) {
    for (const char* tag : {"a", "b"}) {
      // The closing semicolon keeps a1 from being found inside a11.
      const std::string entry = tag + std::to_string(i) + ";";
      EXPECT_NE(table.find(entry), std::string::npos) << entry;
    }
  }
  // Finding each entry shows that none was lost; the exact size shows that none was applied twice.
  EXPECT_EQ(table.size(), 2 * a_expected.size());
  EXPECT_EQ(after.get_float("savetime"), 60 * 1.75f);
  EXPECT_EQ(after.get_float("killenemy"), 20.0f);
}

TEST(PreferencesHostile, AFullDiskKeepsEverythingQueuedWithOneLineEachWayAndCatchesUp) {
  testing_support::SmallDisk disk;
  if (!disk.available()) GTEST_SKIP() << "a small tmpfs can only be mounted as root";
  const fs::path file = disk.path() / "prefs.sqlite3";
  Preferences p(file, {1ms, 20ms});
  p.set_string("slomo", "1");
  p.set_float("savetime", 10.0f);
  // The file must exist and hold values before the disk fills, so that the failure hits a save and
  // not the opening.
  ASSERT_TRUE(p.flush(kWait));

  ASSERT_TRUE(disk.fill());
  engine::LogCapture log;
  p.set_string("highscoreTable",
               std::string(std::size_t{64} * 1024, 'h'));  // needs pages the disk lacks
  p.add_float("savetime", 2.5f);
  p.save();
  // The failure shows only once the write has been tried, so it is polled for before more is
  // queued.
  ASSERT_TRUE(eventually([&] { return !p.persistent(); }));
  p.set_int("killenemy", 7);  // queued behind the failing batch
  p.save();
  std::this_thread::sleep_for(50ms);  // several retries, and no further line
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].level, engine::LogLevel::Error);
  EXPECT_EQ(p.get_float("savetime"), 12.5f);  // reads come from memory all along

  disk.free();
  ASSERT_TRUE(p.flush(kWait));
  EXPECT_TRUE(p.persistent());
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[1].level, engine::LogLevel::Info);
  Preferences reopened(file);
  EXPECT_EQ(reopened.get_string("highscoreTable").size(), 64u * 1024u);
  // 10 + 2.5 once: the batch was tried several times, and a failed attempt must not leave its
  // addition behind.
  EXPECT_EQ(reopened.get_float("savetime"), 12.5f);
  EXPECT_EQ(reopened.get_int("killenemy"), 7);
  EXPECT_EQ(reopened.get_string("slomo"), "1");
}

TEST(PreferencesHostile, AReadOnlyFileOrFolderShowsWhatIsStoredAndCatchesUpOnceWritable) {
  for (const bool whole_folder : {false, true}) {
    SCOPED_TRACE(whole_folder ? "read-only folder" : "read-only file");
    testing_support::TempFolder tmp;
    const fs::path file = tmp.path / "prefs.sqlite3";
    {
      Preferences before(file);
      before.set_string("slomo", "3");
      before.set_float("savetime", 40.5f);
      ASSERT_TRUE(before.flush(kWait));
    }
    // Made after the first store is closed, so that its writes are done. Write access stays away
    // until writable() gives it back.
    testing_support::ReadOnly read_only(whole_folder ? tmp.path : file);
    if (!read_only.available()) GTEST_SKIP() << "cannot make a file read-only here";
    SCOPED_TRACE(read_only.how());

    engine::LogCapture log;
    Preferences p(file, {1ms, 20ms});
    EXPECT_EQ(p.get_string("slomo"), "3");
    EXPECT_EQ(p.get_float("savetime"), 40.5f);
    p.add_float("savetime", 1.0f);
    p.set_int("killenemy", 2);
    p.save();
    ASSERT_TRUE(eventually([&] { return !p.persistent(); }));
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, engine::LogLevel::Error);
    EXPECT_TRUE(log.contains(file.string()));
    // The wording is pinned only for the file case; for the folder the line has only to name the
    // file.
    if (!whole_folder) {
      EXPECT_TRUE(log.contains("is read-only (the file cannot be written)"));
    }

    read_only.writable();
    ASSERT_TRUE(p.flush(kWait));
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[1].level, engine::LogLevel::Info);
    Preferences reopened(file);
    EXPECT_EQ(reopened.get_float("savetime"), 41.5f);
    EXPECT_EQ(reopened.get_int("killenemy"), 2);
    EXPECT_EQ(reopened.get_string("slomo"), "3");
  }
}

TEST(Preferences, UpdatesFollowPlainWritesDeletesAndClearsInOrder) {
  testing_support::TempFolder tmp;
  const fs::path file = tmp.path / "prefs.sqlite3";
  {
    Preferences p(file);
    p.set_float("savetime", 10.0f);
    p.set_int("killenemy", 3);  // another kind reads as 0 to an addition
    p.set_string("slomo", "x");
    ASSERT_TRUE(p.flush(kWait));
  }
  Preferences p(file);
  Preferences other(file);
  // p loaded 10 and does not see this 100. Its addition gives 11 in memory but is applied to the
  // file's value when saved, so 101 is stored.
  other.set_float("savetime", 100.0f);  // written between p's start and its save
  ASSERT_TRUE(other.flush(kWait));

  p.add_float("savetime", 1.0f);
  // The stored integer 3 counts as 0, so the result is 2 as a float, not 5, and the key changes
  // kind.
  p.add_float("killenemy", 2.0f);
  p.set_string("slomo", "y");  // a plain write, then an update on top of it
  p.update_string("slomo", [](std::string_view s) { return std::string(s) + "z"; });
  // The addition follows a delete, so it starts from 0 and brings the key back with 4.
  p.delete_key("gone");
  p.add_float("gone", 4.0f);
  EXPECT_EQ(p.get_float("savetime"), 11.0f);
  EXPECT_EQ(p.get_string("slomo"), "yz");
  ASSERT_TRUE(p.flush(kWait));
  {
    Preferences reopened(file);
    EXPECT_EQ(reopened.get_float("savetime"), 101.0f);
    EXPECT_EQ(reopened.get_float("killenemy"), 2.0f);
    EXPECT_EQ(reopened.get_string("slomo"), "yz");
    EXPECT_EQ(reopened.get_float("gone"), 4.0f);
  }

  // The clear comes first in the batch, so the addition starts from 0 and gives 2, not 103, and
  // the other keys go.
  p.delete_all();
  p.add_float("savetime", 2.0f);
  ASSERT_TRUE(p.flush(kWait));
  EXPECT_EQ(Preferences(file).keys(), std::vector<std::string>{"savetime"});
  EXPECT_EQ(Preferences(file).get_float("savetime"), 2.0f);

  Preferences memory;  // no file: the update only changes what is read
  memory.add_float("savetime", 3.0f);
  EXPECT_EQ(memory.get_float("savetime"), 3.0f);
}

}  // namespace

namespace {

TEST(Preferences, ATableWhoseSchemaNameDiffersOnlyInCaseIsStillOurs) {
  // SQLite finds tables whatever the case of their names, so a schema row
  // spelt "pRefs" is the table every save writes to: it must load, not read
  // as a fresh store that never shows what was saved.
  testing_support::TempFolder dir;
  const fs::path file = dir.path / "preferences.sqlite3";
  {
    Preferences prefs(file);
    prefs.set_int("kept", 5);
    ASSERT_TRUE(prefs.flush(kWait));
  }
  // SQLite refuses writes to sqlite_master unless writable_schema is on. The table's rows stay as
  // they are; only the name recorded in the schema changes.
  exec_on(file,
          "PRAGMA writable_schema = ON;"
          "UPDATE sqlite_master SET name = 'pRefs', tbl_name = 'pRefs' WHERE name = 'prefs';");
  Preferences again(file);
  EXPECT_EQ(again.get_int("kept"), 5);
  EXPECT_TRUE(damaged_files(dir.path).empty());
}

}  // namespace
