// korvan-cloud's players, audit, withdrawals and backups against a real
// server (skipped without KORVAN_TEST_PG_URL), run as an operator runs it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/app/run_tool.h"
#include "tests/services/pg_test_server.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using pg_test::sql;
using pg_test::sql_value;
using pg_test::try_sql;

// The roles live in the whole cluster: each test names its own.
struct Roles {
  // Passed as the first name to init-server, then to add-player and as --game-role, so a test has
  // to use the same one throughout.
  std::string game = pg_test::unique_name("game");
  // The second name given to init-server. The backup test logs in with it, and the players test
  // checks that remove-player refuses it.
  std::string oper = pg_test::unique_name("operator");
  std::string ann = pg_test::unique_name("ann");
  std::string bo = pg_test::unique_name("bo");
};

// gtest builds a new fixture for each test, so the folder and the role names are never shared
// between tests. The database is not a member: each test makes its own and hands its URL to the
// helpers.
class OperatorServer : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so no database is asked for when there is
    // no server.
    if (pg_test::server_url().empty())
      GTEST_SKIP() << "no PostgreSQL server (scripts/pg-server.sh run ...)";
  }

  // korvan-cloud on `url` for both stores, never on a terminal.
  app_test::RunResult cloud(const std::string& url, const std::string& args,
                            const std::string& env = "") {
    // `args` goes into the shell line as it stands, so callers quote paths and phrases themselves.
    // With /dev/null as input nobody can type a password: add-player gets it from `env` or fails.
    return app_test::run_tool(KORVAN_CLOUD_BINARY,
                              "--data-dir '" + (dir_ / "data").string() + "' --database-url '" +
                                  url + "' --games-url '" + url + "' " + args + " < /dev/null",
                              dir_.path, env);
  }

  // Leaves a database with its tables, the game role, the operator and two players. It returns
  // void because ASSERT_EQ leaves the function with a plain return.
  void set_up_server(const std::string& url) {
    const auto init = cloud(url, "init-server " + roles_.game + " " + roles_.oper);
    ASSERT_EQ(init.exit_code, 0) << init.output;
    // Each password is "first-" and the player's name; the backup test searches its file for that
    // prefix, so change both together.
    for (const std::string& player : {roles_.ann, roles_.bo}) {
      const auto added = cloud(url, "add-player " + player + " " + roles_.game,
                               "KORVAN_PLAYER_PASSWORD=first-" + player + " ");
      ASSERT_EQ(added.exit_code, 0) << added.output;
    }
  }

  // DROP OWNED goes first because PostgreSQL refuses to drop a role that still owns objects or
  // holds privileges. Errors are ignored, as a test may already have removed its players.
  void drop_roles(const std::string& server) {
    for (const std::string& role : {roles_.ann, roles_.bo, roles_.game, roles_.oper}) {
      try_sql(server, "DROP OWNED BY " + role);
      try_sql(server, "DROP ROLE " + role);
    }
  }

  // Reads the stored form of the password, which pg_roles masks. pg_authid is open only to
  // superusers by default, so `url` must log in as one. Tests compare the text to see whether a
  // password changed.
  std::string password_of(const std::string& url, const std::string& role) {
    return sql_value(url, "SELECT rolpassword FROM pg_authid WHERE rolname = '" + role + "'");
  }

  // A verified run of `player`, with the leaderboard row when it is their best.
  void verified_run(const std::string& url, const std::string& player, int score, bool best) {
    // Written straight into the table, so no verifier runs. The replay is 16 random bytes,
    // different for each run, which lets a comparison of replay hashes tell runs apart.
    const std::string id =
        sql_value(url,
                  "INSERT INTO korvan_score_submissions (leaderboard, player, score, status,"
                  " replay, replay_digest) VALUES ('BEST', '" +
                      player + "', " + std::to_string(score) +
                      ", 'verified', decode(md5(random()::text), 'hex'), 'd1') RETURNING id");
    // `best` is the caller's word and is not checked against earlier scores. The row points at its
    // submission through the id just returned.
    if (best)
      sql(url,
          "INSERT INTO korvan_scores (leaderboard, player, score, status, submission)"
          " VALUES ('BEST', '" +
              player + "', " + std::to_string(score) + ", 'verified', " + id + ")");
  }

  testing_support::TempFolder dir_;
  Roles roles_;
};

// One long story in which later steps count on the rows of earlier ones: the password reset shows
// up in the audit, the withdrawn score changes the board, and the removals start from that board.
TEST_F(OperatorServer, PlayersAreAddedOnceWriteOnlyTheirOwnRecordsAndLeaveAsTheOperatorChooses) {
  pg_test::OwnDatabase db;
  set_up_server(db.url());
  const std::string ann_password = password_of(db.url(), roles_.ann);
  ASSERT_NE(ann_password, "");

  // An existing name changes nothing without the flag; no password is no role.
  const auto again = cloud(db.url(), "add-player " + roles_.ann + " " + roles_.game,
                           "KORVAN_PLAYER_PASSWORD=second ");
  // In these tests exit code 1 is a proper command that the current state refuses, and 2 is a
  // command that lacks something it needs or cannot be used that way.
  EXPECT_EQ(again.exit_code, 1) << again.output;
  EXPECT_NE(again.output.find("exists already; add-player --reset-password"), std::string::npos)
      << again.output;
  EXPECT_EQ(password_of(db.url(), roles_.ann), ann_password);
  // Kept out of Roles, and so out of drop_roles, because this role must never come to exist.
  const std::string cy = pg_test::unique_name("cy");
  const auto bare = cloud(db.url(), "add-player " + cy + " " + roles_.game);
  EXPECT_EQ(bare.exit_code, 2) << bare.output;
  EXPECT_NE(bare.output.find("no password for"), std::string::npos) << bare.output;
  // The exit code alone would not show a role created before the password was found missing.
  EXPECT_EQ(sql_value(db.url(), "SELECT count(*) FROM pg_roles WHERE rolname = '" + cy + "'"), "0");
  const auto reset =
      cloud(db.url(), "add-player --reset-password " + roles_.ann + " " + roles_.game,
            "KORVAN_PLAYER_PASSWORD=second ");
  EXPECT_EQ(reset.exit_code, 0) << reset.output;
  EXPECT_NE(password_of(db.url(), roles_.ann), ann_password);

  // In the realtime tree each player writes only under their own name.
  const std::string as_ann = pg_test::with_user(db.url(), roles_.ann);
  // These connections go round the tool, so only the database itself can refuse a write.
  const std::string as_bo = pg_test::with_user(db.url(), roles_.bo);
  EXPECT_EQ(try_sql(as_bo, "INSERT INTO korvan_nodes VALUES ('{" + roles_.bo + ",Bo}', 2, '5')"),
            "");
  EXPECT_EQ(try_sql(as_ann, "INSERT INTO korvan_nodes VALUES ('{" + roles_.ann + ",Ann}', 2, '7')"),
            "");
  // try_sql gives back an empty string on success and the error text otherwise, so this insert
  // under the other player's name must fail.
  EXPECT_NE(try_sql(as_ann, "INSERT INTO korvan_nodes VALUES ('{" + roles_.bo + ",Ann}', 2, '9')"),
            "");
  // The results of these two are not checked: a statement that finds no row it may touch can still
  // succeed. The tree read below tells whether they did anything.
  try_sql(as_ann, "UPDATE korvan_nodes SET value = '0' WHERE path[1] = '" + roles_.bo + "'");
  try_sql(as_ann, "DELETE FROM korvan_nodes WHERE path[1] = '" + roles_.bo + "'");
  // Moving one's own row under another player's name must be an error, just like inserting it
  // there.
  EXPECT_NE(try_sql(as_ann, "UPDATE korvan_nodes SET path = '{" + roles_.bo +
                                ",Ann}' WHERE path[1] = '" + roles_.ann + "'"),
            "");
  // With the names shortened this is "ann/Ann=7,bo/Bo=5". A working UPDATE would show Bo=0, a
  // working DELETE no Bo, and a working move bo/Ann.
  EXPECT_EQ(sql_value(db.url(),
                      "SELECT string_agg(array_to_string(path, '/') || '=' || value, ','"
                      " ORDER BY path) FROM korvan_nodes"),
            roles_.ann + "/Ann=7," + roles_.bo + "/Bo=5");

  // Who changed what: the players' own writes, the operator's role changes.
  EXPECT_EQ(sql_value(db.url(), "SELECT count(*) FROM korvan_audit WHERE role = '" + roles_.ann +
                                    "' AND what = 'korvan_nodes insert'"),
            "1");
  // Here `key` is the player acted upon, where `role` above is the one who wrote. Three add-player
  // calls named this player but only two lines exist: the refused one left none.
  EXPECT_EQ(sql_value(db.url(),
                      "SELECT string_agg(what, ',' ORDER BY id) FROM korvan_audit"
                      " WHERE key = '" +
                          roles_.ann + "'"),
            "player added,player password reset");

  // A verified best taken back: the next verified run is the best.
  verified_run(db.url(), roles_.ann, 500, true);
  // Not the best, so it gets no leaderboard row. It is the run that must step in once the 500 is
  // withdrawn.
  verified_run(db.url(), roles_.ann, 300, false);
  verified_run(db.url(), roles_.bo, 400, true);
  EXPECT_EQ(cloud(db.url(), "withdraw-score " + roles_.ann).exit_code, 2) << "a reason is kept";
  const auto withdrawn =
      cloud(db.url(), "withdraw-score " + roles_.ann + " --reason 'edited replay'");
  ASSERT_EQ(withdrawn.exit_code, 0) << withdrawn.output;
  // Scores are hundredths of a second and the longest time leads: 400 prints as 4.00 s in first
  // place, and the 300 replaces the withdrawn 500.
  EXPECT_EQ(cloud(db.url(), "top").output,
            "1\t" + roles_.bo + "\t4.00 s\n2\t" + roles_.ann + "\t3.00 s\n");
  // The submission stays, marked and with its reason. The word comes twice because the query joins
  // the status to a verdict that itself starts with "withdrawn".
  EXPECT_EQ(sql_value(db.url(),
                      "SELECT status || ': ' || verdict FROM korvan_score_submissions"
                      " WHERE score = 500"),
            "withdrawn: withdrawn: edited replay");
  // The withdrawn run still counts among the 2 runs, but the best is the 300 that now stands on
  // the board.
  const auto listed = cloud(db.url(), "list-players --game-role " + roles_.game);
  EXPECT_NE(listed.output.find(roles_.ann + "\tlogin\t0 achievements\t2 runs\tbest 3.00 s"),
            std::string::npos)
      << listed.output;

  // Leaving: the operator says what becomes of the rows.
  EXPECT_EQ(cloud(db.url(), "remove-player " + roles_.bo + " --game-role " + roles_.game).exit_code,
            2);
  const auto gone =
      cloud(db.url(), "remove-player " + roles_.bo + " --delete-rows --game-role " + roles_.game);
  ASSERT_EQ(gone.exit_code, 0) << gone.output;
  // With the other player's 400 deleted, the 300 moves up from second to first.
  EXPECT_EQ(cloud(db.url(), "top").output, "1\t" + roles_.ann + "\t3.00 s\n");
  EXPECT_EQ(
      sql_value(db.url(), "SELECT count(*) FROM korvan_nodes WHERE path[1] = '" + roles_.bo + "'"),
      "0");
  // The opposite choice: the role goes, yet the leaderboard below must read exactly as before.
  const auto kept =
      cloud(db.url(), "remove-player " + roles_.ann + " --keep-rows --game-role " + roles_.game);
  ASSERT_EQ(kept.exit_code, 0) << kept.output;
  EXPECT_EQ(cloud(db.url(), "top").output, "1\t" + roles_.ann + "\t3.00 s\n");
  EXPECT_EQ(sql_value(db.url(), "SELECT count(*) FROM pg_roles WHERE rolname IN ('" + roles_.ann +
                                    "', '" + roles_.bo + "')"),
            "0");
  EXPECT_NE(
      cloud(db.url(), "remove-player " + roles_.oper + " --keep-rows --game-role " + roles_.game)
          .exit_code,
      0)
      << "never a role that is not a player";
  drop_roles(pg_test::server_url());
}

// Fills one server, notes what the tool and two queries say about it, and expects the same text
// from a second server after the restore.
TEST_F(OperatorServer, ABackupRestoredOnAFreshServerGivesTheSameLeaderboardAchievementsAndTree) {
  pg_test::OwnDatabase db;
  set_up_server(db.url());
  ASSERT_EQ(cloud(db.url(), "set-notification 1 'Welcome back'").exit_code, 0);
  sql(pg_test::with_user(db.url(), roles_.ann),
      "INSERT INTO korvan_nodes VALUES ('{" + roles_.ann + ",Ann}', 2, '8.52')");
  sql(pg_test::with_user(db.url(), roles_.ann),
      "INSERT INTO korvan_achievements (id, steps, unlocked) VALUES ('KILLS', 40, false),"
      " ('NOOB', 1, true)");
  verified_run(db.url(), roles_.ann, 852, true);
  verified_run(db.url(), roles_.bo, 700, true);
  // A run still waiting for its verdict, higher than the verified ones but without a leaderboard
  // row. It is the third submission, hence the "id > 3" asked of the first insert after the
  // restore.
  sql(db.url(),
      "INSERT INTO korvan_score_submissions (leaderboard, player, score, status, replay)"
      " VALUES ('BEST', '" +
          roles_.bo + "', 999, 'pending', '\\x0102')");
  // The ORDER BY inside string_agg fixes the order, so equal rows give equal text on both servers.
  const std::string achievements =
      "SELECT string_agg(concat_ws(' ', player, id, steps, unlocked), ',' ORDER BY player, id)"
      " FROM korvan_achievements";
  // The ids are part of the text, so a restore that renumbered the runs would fail. The md5
  // compares the replay bytes without printing them.
  const std::string runs =
      "SELECT string_agg(concat_ws(' ', id, player, score, status, md5(replay)), ',' ORDER BY id)"
      " FROM korvan_score_submissions";
  const std::string tree = cloud(db.url(), "export").output;
  const std::string top = cloud(db.url(), "top").output;
  // Counted before the backup. The restored server must hold just one line more, the restore's
  // own, so the file must carry no line about the backup itself.
  const std::string audit = sql_value(db.url(), "SELECT count(*) FROM korvan_audit");
  const fs::path file = dir_ / "korvan.backup";
  const auto backed = cloud(db.url(), "backup '" + file.string() + "' --game-role " + roles_.game);
  ASSERT_EQ(backed.exit_code, 0) << backed.output;
  // Read and write for the owner, and not a single bit for group or others.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  {
    // PostgreSQL's SCRAM verifiers start with that word, so the two searches cover both the plain
    // passwords and their stored form.
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("first-"), std::string::npos) << "no password in the backup";
    EXPECT_EQ(text.find("SCRAM"), std::string::npos) << "no password in the backup";
  }

  // The operator's own login may take one too.
  const auto by_operator =
      cloud(pg_test::with_user(db.url(), roles_.oper),
            "backup '" + (dir_ / "operator.backup").string() + "' --game-role " + roles_.game);
  EXPECT_EQ(by_operator.exit_code, 0) << by_operator.output;

  // Roles belong to the whole cluster, so another database on the same server would already have
  // the players. Only a separate server shows that the restore creates them.
  pg_test::OwnServer fresh;
  ASSERT_NE(fresh.url(), "");
  ASSERT_EQ(cloud(fresh.url(), "init-server " + roles_.game + " " + roles_.oper).exit_code, 0);
  const auto restored =
      cloud(fresh.url(), "restore '" + file.string() + "' --game-role " + roles_.game);
  ASSERT_EQ(restored.exit_code, 0) << restored.output;
  EXPECT_EQ(cloud(fresh.url(), "export").output, tree);
  EXPECT_EQ(cloud(fresh.url(), "top").output, top);
  EXPECT_EQ(sql_value(fresh.url(), achievements), sql_value(db.url(), achievements));
  EXPECT_EQ(sql_value(fresh.url(), runs), sql_value(db.url(), runs));
  EXPECT_NE(cloud(fresh.url(), "list-players --game-role " + roles_.game).output.find(roles_.bo),
            std::string::npos)
      << "the players' roles come back";
  // The history comes back, with one line for the restore.
  EXPECT_EQ(sql_value(fresh.url(), "SELECT count(*) FROM korvan_audit"),
            std::to_string(std::stoi(audit) + 1));
  // The next submission does not take a restored one's number.
  EXPECT_EQ(sql_value(fresh.url(),
                      "INSERT INTO korvan_score_submissions (leaderboard, player, score) VALUES"
                      " ('BEST', 'x', 1) RETURNING id > 3"),
            "t");

  // Never over what is there unless told; never a newer format.
  const auto twice =
      cloud(fresh.url(), "restore '" + file.string() + "' --game-role " + roles_.game);
  EXPECT_EQ(twice.exit_code, 1) << twice.output;
  EXPECT_NE(twice.output.find("already holds"), std::string::npos) << twice.output;
  const auto forced =
      cloud(fresh.url(), "restore --force '" + file.string() + "' --game-role " + roles_.game);
  EXPECT_EQ(forced.exit_code, 0) << forced.output;
  // The run by 'x' inserted above is not in the source, so equal text means that --force replaces
  // the rows instead of adding to them.
  EXPECT_EQ(sql_value(fresh.url(), runs), sql_value(db.url(), runs));
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // tool opens it. Even --force must not get past the format number.
  std::ofstream(dir_ / "newer.backup") << R"({"korvan_backup": 99, "store": "server"})"
                                       << "\n";
  const auto newer =
      cloud(fresh.url(), "restore --force '" + (dir_ / "newer.backup").string() + "'");
  EXPECT_EQ(newer.exit_code, 1) << newer.output;
  EXPECT_NE(newer.output.find("newer than this tool reads"), std::string::npos) << newer.output;
  drop_roles(pg_test::server_url());
}

// The refused commands come first, while all the rows are there. Then one prune has an age of its
// own for the audit, and a second one does not.
TEST_F(OperatorServer, PruneDeletesOnlyTheKeysAndAuditRowsOlderThanAsked) {
  pg_test::OwnDatabase db;
  set_up_server(db.url());
  const std::string& url = db.url();
  const std::string ann = "'" + roles_.ann + "'";
  // Keys applied 100 and 29 days ago; audit rows 400 and 100 days old.
  sql(url, "INSERT INTO korvan_report_keys (player, key, applied_at) VALUES (" + ann +
               ", 'old', now() - interval '100 days'), (" + ann +
               ", 'fresh', now() - interval '29 days')");
  sql(url, "INSERT INTO korvan_write_keys (role, key, applied_at) VALUES (" + ann +
               ", 'old', now() - interval '100 days'), (" + ann +
               ", 'fresh', now() - interval '29 days')");
  sql(url,
      "INSERT INTO korvan_audit (at, what) VALUES (now() - interval '400 days', 'ancient'),"
      " (now() - interval '100 days', 'old')");
  // Only the two rows planted here are looked at, because the set-up and the prune write audit
  // lines too.
  const std::string audit =
      "SELECT string_agg(what, ',' ORDER BY id) FROM korvan_audit WHERE"
      " what IN ('ancient', 'old')";

  // A key a game may still send again is never pruned; nothing runs on a slip.
  for (const char* args : {"prune --older-than 29", "prune", "prune --older-than 90 x"}) {
    // One age too low, one missing and one followed by a stray word.
    const auto refused = cloud(url, args);
    EXPECT_EQ(refused.exit_code, 2) << args << ": " << refused.output;
  }
  // Calls run_tool directly because cloud() would add the server's URL; without it the tool works
  // on the embedded store.
  const auto embedded = app_test::run_tool(
      KORVAN_CLOUD_BINARY, "--data-dir '" + (dir_ / "data").string() + "' prune --older-than 90",
      dir_.path);
  EXPECT_EQ(embedded.exit_code, 2) << embedded.output;
  EXPECT_NE(embedded.output.find("needs a PostgreSQL server"), std::string::npos)
      << embedded.output;
  EXPECT_EQ(sql_value(url, "SELECT count(*) FROM korvan_report_keys WHERE key IN ('old', 'fresh')"),
            "2");

  // At 90 days the keys of 100 days go and those of 29 stay. At 365 the audit row of 400 days goes
  // and the one of 100 stays.
  const auto pruned = cloud(url, "prune --older-than 90 --audit-older-than 365");
  ASSERT_EQ(pruned.exit_code, 0) << pruned.output;
  EXPECT_NE(pruned.output.find("pruned 1 report key, 1 write key and 1 audit row"),
            std::string::npos)
      << pruned.output;
  for (const char* table : {"korvan_report_keys", "korvan_write_keys"})
    EXPECT_EQ(sql_value(url, std::string("SELECT string_agg(key, ',') FROM ") + table +
                                 " WHERE key IN ('old', 'fresh')"),
              "fresh")
        << table;
  EXPECT_EQ(sql_value(url, audit), "old");
  EXPECT_EQ(sql_value(url, "SELECT count(*) FROM korvan_audit WHERE what = 'pruned'"), "1")
      << "the prune itself is noted";

  // The audit's age follows --older-than unless given.
  const auto again = cloud(url, "prune --older-than 90");
  ASSERT_EQ(again.exit_code, 0) << again.output;
  // Now the audit limit is 90 as well, so the row of 100 days goes. The wording also changes with
  // the number: "1 report key" before, "0 report keys" here.
  EXPECT_NE(again.output.find("pruned 0 report keys, 0 write keys and 1 audit row"),
            std::string::npos)
      << again.output;
  // string_agg over no rows is NULL, which sql_value hands back as an empty string.
  EXPECT_EQ(sql_value(url, audit), "");
  drop_roles(pg_test::server_url());
}

}  // namespace
