// The game on a server that goes away, and through a pooler (skipped
// without KORVAN_TEST_PG_URL; the pooler's test without
// KORVAN_TEST_PGBOUNCER_URL): a run saved while the server is down waits in
// the outbox through the quit and a later launch delivers it, once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/run_tool.h"
#include "tests/services/pg_test_server.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using pg_test::sql_value;

// Makes one shell word of any text. A quote inside closes the string, adds an escaped quote and
// opens it again, so a'b becomes 'a'\''b'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The stream is a temporary and closes at once, so the script is whole before the game starts. A
// file of the same name is overwritten, as on the second launch below.
fs::path write_script(const fs::path& dir, const std::string& name, const std::string& text) {
  fs::path file = dir / name;
  std::ofstream(file) << text;
  return file;
}

// A whole run, saved under "Ann"; then the menu for a couple of seconds of
// the wall clock.
constexpr const char* kRunAndSave =
    "advance 20\ntap Skip\ntap NameField\ntype Ann\ntap Save\nadvance 0.5\nwait 2\n"
    "dump saved.json\n";
// The wait gives the outbox real time to send before the dump records what is left in it.
constexpr const char* kMenuAWhile = "wait 3\ndump menu.json\n";

std::string label(const nlohmann::json& dump, const char* name) {
  for (const auto& l : dump["labels"])
    if (l["name"] == name) return l["text"].get<std::string>();
  return "<none>";
}

// The search moves on by one character after each hit, so overlapping matches count too: "aa" is
// in "aaa" twice.
int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(OutboxApp, ARunSavedWhileTheServerIsDownIsDeliveredOnceByALaterLaunch) {
  REQUIRE_PG_SERVER();
  // A server of its own, because this test stops it, and the shared one must stay up for other
  // tests.
  pg_test::OwnServer server;
  ASSERT_FALSE(server.url().empty());
  testing_support::TempFolder dir;
  // All the launches use these flags and the same config folder, so a later one finds what the
  // first left on disk.
  const std::string flags = "--headless --no-draw --data-dir " +
                            quoted((dir.path / "data").string()) + " --games-url " +
                            quoted(server.url()) + " --database-url " + quoted(server.url());
  const std::string env = "XDG_CONFIG_HOME=" + quoted(dir.path.string()) + " ";
  // Stopped before the game first starts, so the run cannot reach the server by any route.
  ASSERT_TRUE(server.halt());

  const auto offline =
      app_test::korvan(flags + " --scene 2 --seed 11 --script " +
                           quoted(write_script(dir.path, "run.txt", kRunAndSave).string()),
                       dir.path, env);
  ASSERT_EQ(offline.exit_code, 0) << offline.output;
  // The quit says what waits, in one line each (games service, analytics,
  // cloud database), and nothing is lost.
  EXPECT_EQ(count_of(offline.output, "wait in the outbox and will be sent when the server answers"),
            3)
      << offline.output;
  EXPECT_EQ(offline.output.find("lost"), std::string::npos) << offline.output;
  // This dump was written by the script while the game was still running, before the quit printed
  // its lines.
  const auto kept = app_test::read_json(dir.path / "saved.json")["outbox"];
  EXPECT_GE(kept["games"].get<int>(), 1) << kept;  // the score with its replay, the achievements
  EXPECT_EQ(kept["cloud"].get<int>(), 1) << kept;  // the score record

  ASSERT_TRUE(server.resume());
  // The first launch must deliver the run; the second shows that a delivered run is not sent
  // again.
  for (int launch = 0; launch < 2; ++launch) {
    const auto later =
        app_test::korvan(flags + " --scene 1 --script " +
                             quoted(write_script(dir.path, "menu.txt", kMenuAWhile).string()),
                         dir.path, env);
    ASSERT_EQ(later.exit_code, 0) << later.output;
    EXPECT_EQ(app_test::read_json(dir.path / "menu.json")["outbox"]["total"], 0) << later.output;
    // The three parts are the number of rows, their status and whether every replay has bytes, so
    // a second delivery would start with 2.
    EXPECT_EQ(
        sql_value(server.url(),
                  "SELECT count(*) || ' ' || min(status) || ' ' || bool_and(length(replay) > 0)"
                  " FROM korvan_score_submissions"),
        "1 pending true")
        << "the run, once, with its replay (launch " << launch << ")";
    EXPECT_EQ(sql_value(server.url(),
                        "SELECT count(*) FROM korvan_nodes WHERE cardinality(path) = 2"
                        " AND path[2] = 'Ann'"),
              "1")
        << "its score record (launch " << launch << ")";
  }
}

TEST(OutboxApp, TheGameWorksThroughThePooler) {
  REQUIRE_PG_SERVER();
  // An unset variable and an empty one both skip the test.
  const char* pooler = std::getenv("KORVAN_TEST_PGBOUNCER_URL");
  if (!pooler || !*pooler) GTEST_SKIP() << "no pgbouncer (KORVAN_TEST_PGBOUNCER_URL)";
  pg_test::OwnDatabase db;
  // Takes the database name after the last slash of the direct URL and puts it into the pooler's,
  // so both lead to the same database.
  const std::string pooled =
      pg_test::with_database(pooler, db.url().substr(db.url().rfind('/') + 1));
  testing_support::TempFolder dir;
  // The tool writes the notification straight to the server and from a data folder of its own, so
  // the game can only learn the text through the pooler.
  const auto set = app_test::korvan_cloud("--data-dir " + quoted((dir.path / "tool").string()) +
                                              " --database-url " + quoted(db.url()) +
                                              " set-notification 1 'Through the pooler'",
                                          dir.path);
  ASSERT_EQ(set.exit_code, 0) << set.output;

  const auto played =
      app_test::korvan("--headless --no-draw --scene 2 --seed 11 --data-dir " +
                           quoted((dir.path / "data").string()) + " --games-url " + quoted(pooled) +
                           " --database-url " + quoted(pooled) + " --script " +
                           quoted(write_script(dir.path, "run.txt", kRunAndSave).string()),
                       dir.path, "XDG_CONFIG_HOME=" + quoted(dir.path.string()) + " ");
  ASSERT_EQ(played.exit_code, 0) << played.output;
  const auto menu = app_test::read_json(dir.path / "saved.json");
  EXPECT_EQ(label(menu, "Notification1"), "Through the pooler") << played.output;
  // An empty outbox at the dump means everything was sent during the script's short wait, with
  // nothing left for a later launch.
  EXPECT_EQ(menu["outbox"]["total"], 0) << played.output;
  // Counted over the direct URL, so the check does not depend on the pooler it is testing.
  EXPECT_EQ(sql_value(db.url(), "SELECT count(*) FROM korvan_score_submissions"), "1");
  EXPECT_EQ(sql_value(db.url(),
                      "SELECT count(*) FROM korvan_nodes WHERE cardinality(path) = 2"
                      " AND path[2] = 'Ann'"),
            "1");
}

}  // namespace
