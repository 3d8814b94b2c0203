// The games service on a real PostgreSQL (scripts/pg-server.sh run sets
// KORVAN_TEST_PG_URL; without it these tests are skipped).
#include "services/games/postgres_games_service.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <optional>

#include "engine/core/log.h"
#include "services/cloud/database.h"
#include "services/cloud/postgres_database_backend.h"
#include "services/games/score_verification.h"
#include "tests/services/cloud/pump.h"
#include "tests/services/pg_test_server.h"
#include "tests/support/pg_relay.h"
#include "tests/support/temp_folder.h"

namespace services::games {
namespace {

using namespace std::chrono_literals;
using pg_test::sql;
using pg_test::sql_value;
using pg_test::try_sql;

GamesConfig small_config() {
  return parse_games_config(R"({
    "entries": [
      {"constant": "achievement_noob", "id": "NOOB", "kind": "standard", "title": "Noob"},
      {"constant": "achievement_kills", "id": "KILLS", "kind": "incremental", "steps_to_unlock": 10},
      {"constant": "leaderboard_best", "id": "BEST", "kind": "leaderboard", "title": "Best"}
    ]})",
                            "test");
}

PostgresGamesService::Options quick() {
  PostgresGamesService::Options options;
  options.first_retry = 20ms;
  options.longest_retry = 200ms;
  options.statement_limit = 2s;
  return options;
}

std::optional<AchievementView> find(const std::vector<AchievementView>& views,
                                    std::string_view id) {
  for (const auto& v : views)
    if (v.id == id) return v;
  return std::nullopt;
}

TEST(PostgresGamesService, AchievementsFoldIntoOneRowEachAndLastBeyondTheService) {
  REQUIRE_PG_SERVER();
  pg_test::OwnDatabase db;
  engine::MainThreadQueue queue;
  {
    PostgresGamesService games(db.url(), small_config(), queue, quick());
    int done = 0;
    for (int i = 0; i < 25; ++i) games.increment("KILLS", 1, [&](bool ok) { done += ok; });
    games.set_steps_at_least("KILLS", 3);
    games.report_progress("NOOB", 50.0);
    EXPECT_EQ(done, 0) << "completions come in a later frame, never inside the call";
    EXPECT_EQ(find(games.achievements(), "KILLS")->steps, 10) << "capped at once on screen";
    ASSERT_TRUE(services_test::pump_until(queue, [&] { return done == 25; }));
    ASSERT_TRUE(games.flush(10s));
    games.report_progress("NOOB", 100.0);
    ASSERT_TRUE(games.flush(10s));
  }
  EXPECT_EQ(sql_value(db.url(), "SELECT count(*) FROM korvan_achievements"), "2");
  PostgresGamesService again(db.url(), small_config(), queue, quick());
  ASSERT_TRUE(again.flush(10s));
  const auto views = again.achievements();
  EXPECT_EQ(find(views, "KILLS")->steps, 10);
  EXPECT_TRUE(find(views, "KILLS")->unlocked);
  EXPECT_TRUE(find(views, "NOOB")->unlocked);
  EXPECT_TRUE(find(views, "NOOB")->unlocked_at.has_value());
  // Another player's progress is not this one's.
  sql(db.url(), "UPDATE korvan_achievements SET player = 'someone_else'");
  ASSERT_TRUE(again.flush(10s));
  PostgresGamesService fresh(db.url(), small_config(), queue, quick());
  ASSERT_TRUE(fresh.flush(10s));
  EXPECT_FALSE(find(fresh.achievements(), "NOOB")->unlocked);
}

// The leaderboard shows the verified rows the server holds; this player's
// reports are submissions waiting for their check.
TEST(PostgresGamesService, TheLeaderboardShowsVerifiedBestsAndReportsWaitAsSubmissions) {
  REQUIRE_PG_SERVER();
  pg_test::OwnDatabase db;
  engine::MainThreadQueue queue;
  PostgresGamesService games(db.url(), small_config(), queue, quick());
  ASSERT_TRUE(games.flush(10s));  // the tables are there
  const std::string me = games.local_user_name();
  sql(db.url(),
      "INSERT INTO korvan_scores (leaderboard, player, score, reported_at, status) VALUES"
      " ('BEST', 'Ann', 700, now() - interval '3 days', 'verified'),"
      " ('BEST', 'Bo', 500, now() - interval '2 days', 'verified'),"
      " ('BEST', 'Cy', 500, now() - interval '1 day', 'verified'),"
      " ('BEST', 'Dee', 900, now(), 'pending'),"  // left by an older version: not shown
      " ('OTHER', 'Ann', 5, now(), 'verified')");
  games.report_score(300, "BEST");
  ASSERT_TRUE(games.flush(10s));
  games.report_score_with_replay(900, "BEST", {"1.2.3", "abc123", {0x00, 0xff, 0x10}});
  ASSERT_TRUE(games.flush(10s));
  const auto rows = games.leaderboard("BEST");
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<std::pair<int, std::string>> expected = {{1, "Ann"}, {2, "Bo"}, {2, "Cy"}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].rank, expected[i].first) << i;
    EXPECT_EQ(rows[i].player, expected[i].second) << i;
    EXPECT_EQ(rows[i].status, ScoreStatus::Verified) << i;
  }
  EXPECT_EQ(sql_value(db.url(),
                      "SELECT string_agg(concat_ws(' ', score, build, replay_digest,"
                      " encode(replay, 'hex'), status), ',' ORDER BY id)"
                      " FROM korvan_score_submissions WHERE player = current_user"),
            // The digest is the server's own of the bytes, not the one sent.
            "300 unverified,900 1.2.3 "
            "2da45f2cd1f9c8e69a67abf7a6b26c282533d0a7686787a9533265418680d4d2 00ff10 pending")
      << "each report kept; with its replay it waits for the check";
  EXPECT_EQ(sql_value(db.url(), "SELECT count(*) FROM korvan_scores WHERE player = current_user"),
            "0");
  // A replay over the server's bound goes without it, and the rest of the
  // batch with it.
  games.increment("KILLS", 2);
  games.report_score_with_replay(
      950, "BEST", {"1.2.3", "big", std::vector<std::uint8_t>(kMostReplayBytes + 1, 7)});
  ASSERT_TRUE(games.flush(10s));
  EXPECT_EQ(sql_value(db.url(),
                      "SELECT concat_ws(' ', score, replay IS NULL, status) FROM"
                      " korvan_score_submissions WHERE score = 950"),
            "950 t unverified");
  EXPECT_EQ(sql_value(db.url(),
                      "SELECT steps FROM korvan_achievements WHERE id = 'KILLS'"
                      " AND player = current_user"),
            "2");

  std::string error;
  bool unreachable = true;
  const auto tops = read_server_top(db.url(), 2, error, unreachable);
  ASSERT_TRUE(tops) << error;
  ASSERT_EQ(tops->size(), 2u);
  EXPECT_EQ(tops->at(0).leaderboard, "BEST");
  ASSERT_EQ(tops->at(0).rows.size(), 2u);
  EXPECT_EQ(tops->at(0).rows[1].player, "Bo");
  EXPECT_EQ(tops->at(1).rows.at(0).score, 5);
}

// A server set up by the version before submissions: its verified bests
// stay on the leaderboard, every other row becomes a submission.
TEST(PostgresGamesService, TheUpgradeKeepsVerifiedBestsAndMakesTheRestSubmissions) {
  REQUIRE_PG_SERVER();
  pg_test::OwnDatabase db;
  for (const char* statement : {
           "CREATE TABLE korvan_games_schema (version integer NOT NULL)",
           "INSERT INTO korvan_games_schema VALUES (1)",
           "CREATE TABLE korvan_achievements (player text NOT NULL DEFAULT current_user,"
           " id text NOT NULL, steps bigint NOT NULL DEFAULT 0,"
           " unlocked boolean NOT NULL DEFAULT false, unlocked_at timestamptz,"
           " PRIMARY KEY (player, id))",
           "CREATE TABLE korvan_scores (leaderboard text NOT NULL,"
           " player text NOT NULL DEFAULT current_user, score bigint NOT NULL,"
           " reported_at timestamptz NOT NULL DEFAULT now(), build text, replay_digest text,"
           " replay bytea, status text NOT NULL DEFAULT 'unverified', PRIMARY KEY (leaderboard,"
           " player))",
           "CREATE TABLE korvan_analytics (reported_at timestamptz NOT NULL DEFAULT now(),"
           " role text NOT NULL DEFAULT current_user, installation text NOT NULL,"
           " kind text NOT NULL, fields jsonb NOT NULL)",
           "INSERT INTO korvan_scores (leaderboard, player, score, replay, status) VALUES"
           " ('BEST', 'Ann', 700, '\\x01', 'verified'), ('BEST', 'Bo', 900, '\\x02', 'pending'),"
           " ('BEST', 'Cy', 100, NULL, 'unverified')",
       })
    sql(db.url(), statement);
  engine::MainThreadQueue queue;
  PostgresGamesService games(db.url(), small_config(), queue, quick());
  ASSERT_TRUE(games.flush(10s));
  EXPECT_EQ(sql_value(db.url(), "SELECT version FROM korvan_games_schema"), "5");
  const auto rows = games.leaderboard("BEST");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].player, "Ann");
  EXPECT_EQ(sql_value(db.url(),
                      "SELECT string_agg(concat_ws(' ', player, score, encode(replay, 'hex'),"
                      " status), ',' ORDER BY player) FROM korvan_score_submissions"),
            "Bo 900 02 pending,Cy 100 unverified");
}

// The identity is the login: a player's role cannot touch another's rows,
// nor the operator's nodes of the realtime database.
TEST(PostgresGamesService, APlayersRoleChangesOnlyItsOwnRows) {
  REQUIRE_PG_SERVER();
  pg_test::OwnDatabase db;
  const std::string game_role = pg_test::unique_name("game");
  const std::string operator_role = pg_test::unique_name("operator");
  const std::string ann = pg_test::unique_name("ann");
  const std::string bo = pg_test::unique_name("bo");
  ASSERT_EQ(cloud::init_postgres_server(db.url(), game_role, "", operator_role, ""), std::nullopt);
  ASSERT_EQ(init_games_roles(db.url(), game_role, operator_role), std::nullopt);
  ASSERT_EQ(init_games_roles(db.url(), game_role, operator_role), std::nullopt)
      << "set-up runs again without harm";
  ASSERT_EQ(add_player_role(db.url(), ann, "pw-ann", game_role), std::nullopt);
  ASSERT_EQ(add_player_role(db.url(), bo, "pw-bo", game_role), std::nullopt);
  EXPECT_NE(add_player_role(db.url(), ann, "again", game_role), std::nullopt)
      << "an existing player keeps their password";
  EXPECT_EQ(add_player_role(db.url(), ann, "again", game_role, true), std::nullopt)
      << "a new password, asked for";
  EXPECT_NE(add_player_role(db.url(), "nobody_here", "pw", game_role, true), std::nullopt)
      << "no one to reset";
  EXPECT_NE(add_player_role(db.url(), "no_password", "", game_role), std::nullopt);
  for (const std::string& taken :
       {operator_role, game_role, pg_test::sql_value(db.url(), "SELECT current_user")})
    EXPECT_NE(add_player_role(db.url(), taken, "owned", game_role), std::nullopt)
        << taken << " is not a player's role";
  EXPECT_NE(add_player_role(db.url(), "x", "pw", "no_such_group"), std::nullopt);
  const std::string as_ann = pg_test::with_user(db.url(), ann);
  const std::string as_bo = pg_test::with_user(db.url(), bo);
  const std::string as_group = pg_test::with_user(db.url(), game_role);
  const std::string as_operator = pg_test::with_user(db.url(), operator_role);
  sql(as_operator, "INSERT INTO korvan_nodes VALUES ('{n1}', 0, 'Welcome')");

  engine::MainThreadQueue queue;
  {
    PostgresGamesService games(as_ann, small_config(), queue, quick());
    games.increment("KILLS", 4);
    games.report_score(300, "BEST");
    ASSERT_TRUE(games.flush(10s));
    EXPECT_EQ(games.local_user_name(), ann);
  }
  const std::string ann_row = "player = '" + ann + "'";
  struct Attempt {
    const char* what;
    std::string statement;
  };
  const std::vector<Attempt> attempts = {
      {"raise Ann's steps", "UPDATE korvan_achievements SET steps = 9 WHERE " + ann_row},
      {"give Ann's steps away", "UPDATE korvan_achievements SET player = current_user"},
      {"add a row under Ann's name",
       "INSERT INTO korvan_achievements (player, id, steps) VALUES ('" + ann + "', 'NOOB', 1)"},
      {"remove Ann's progress", "DELETE FROM korvan_achievements WHERE " + ann_row},
      {"judge Ann's run", "UPDATE korvan_score_submissions SET status = 'rejected'"},
      {"remove Ann's run", "DELETE FROM korvan_score_submissions"},
      {"submit as Ann",
       "INSERT INTO korvan_score_submissions (leaderboard, player, score) VALUES"
       " ('BEST', '" +
           ann + "', 5)"},
      {"submit a verified run",
       "INSERT INTO korvan_score_submissions (leaderboard, score, status)"
       " VALUES ('BEST', 10, 'verified')"},
      {"post its own best",
       "INSERT INTO korvan_scores (leaderboard, score, status)"
       " VALUES ('BEST', 10, 'verified')"},
      {"lower Ann's score", "UPDATE korvan_scores SET score = 1 WHERE " + ann_row},
      {"remove Ann's score", "DELETE FROM korvan_scores WHERE " + ann_row},
      {"post a score as Ann",
       "INSERT INTO korvan_scores (leaderboard, player, score) VALUES ('OTHER', '" + ann + "', 5)"},
      {"judge its own replay",
       "INSERT INTO korvan_scores (leaderboard, score, status) VALUES ('BEST', 10, 'verified')"},
      {"change n1", "UPDATE korvan_nodes SET value = 'mine' WHERE path = '{n1}'"},
      {"remove n1", "DELETE FROM korvan_nodes WHERE path = '{n1}'"},
  };
  for (const std::string& who : {as_bo, as_group}) {
    for (const auto& attempt : attempts) try_sql(who, attempt.statement);
  }
  EXPECT_EQ(sql_value(db.url(), "SELECT steps FROM korvan_achievements WHERE " + ann_row), "4");
  EXPECT_EQ(sql_value(db.url(), "SELECT count(*) FROM korvan_achievements"), "1");
  EXPECT_EQ(sql_value(db.url(),
                      "SELECT string_agg(player || '=' || score || ' ' || status, ',')"
                      " FROM korvan_score_submissions"),
            ann + "=300 unverified");
  EXPECT_EQ(sql_value(db.url(), "SELECT count(*) FROM korvan_scores"), "0");
  EXPECT_EQ(sql_value(db.url(), "SELECT value FROM korvan_nodes WHERE path = '{n1}'"), "Welcome");
  // What a player may do: read the leaderboard, submit its own runs.
  sql(db.url(), "INSERT INTO korvan_scores (leaderboard, player, score, status) VALUES ('BEST', '" +
                    ann + "', 300, 'verified')");
  EXPECT_EQ(sql_value(as_bo, "SELECT count(*) FROM korvan_scores"), "1");
  EXPECT_EQ(sql_value(as_bo, "SELECT count(*) FROM korvan_score_submissions"), "0")
      << "another player's runs are not read";
  EXPECT_EQ(sql_value(as_bo, "SELECT count(*) FROM korvan_achievements"), "0")
      << "another player's achievements are not even read";
  EXPECT_EQ(try_sql(as_bo,
                    "INSERT INTO korvan_score_submissions (leaderboard, score, replay,"
                    " status) VALUES ('BEST', 7, '\\x00', 'pending')"),
            "");
  EXPECT_EQ(try_sql(as_operator, "UPDATE korvan_scores SET status = 'verified'"), "");
  sql(db.url(), "DROP OWNED BY " + game_role + ", " + operator_role + ", " + ann + ", " + bo);
  sql(pg_test::server_url(),
      "DROP ROLE " + ann + ", " + bo + ", " + game_role + ", " + operator_role);
}

// What a cheating player's own role tries against its own rows: lowering its
// achievements, submitting another player's replay (with a digest of its
// choosing), judging its own submission. The server refuses each, or keeps
// the submission refused with its reason.
TEST(PostgresGamesService, APlayerCanOnlyRaiseItsAchievementsAndCannotSubmitAnothersReplay) {
  REQUIRE_PG_SERVER();
  pg_test::OwnDatabase db;
  const std::string game_role = pg_test::unique_name("game");
  const std::string operator_role = pg_test::unique_name("operator");
  const std::string ann = pg_test::unique_name("ann");
  const std::string bob = pg_test::unique_name("bob");
  ASSERT_EQ(cloud::init_postgres_server(db.url(), game_role, "", operator_role, ""), std::nullopt);
  ASSERT_EQ(init_games_roles(db.url(), game_role, operator_role), std::nullopt);
  ASSERT_EQ(add_player_role(db.url(), ann, "pw-ann", game_role), std::nullopt);
  ASSERT_EQ(add_player_role(db.url(), bob, "pw-bob", game_role), std::nullopt);
  const std::string as_ann = pg_test::with_user(db.url(), ann);
  const std::string as_bob = pg_test::with_user(db.url(), bob);

  engine::MainThreadQueue queue;
  {
    PostgresGamesService games(as_ann, small_config(), queue, quick());
    games.increment("KILLS", 12);  // capped at 10: unlocked
    games.report_progress("NOOB", 100.0);
    ASSERT_TRUE(games.flush(10s));
  }
  const std::string kills =
      "SELECT steps || ' ' || unlocked FROM korvan_achievements"
      " WHERE id = 'KILLS'";
  ASSERT_EQ(sql_value(as_ann, kills), "10 true");
  for (const char* lower : {"UPDATE korvan_achievements SET steps = 0, unlocked = false",
                            "UPDATE korvan_achievements SET steps = 3 WHERE id = 'KILLS'",
                            "UPDATE korvan_achievements SET unlocked = false WHERE id = 'KILLS'"})
    EXPECT_NE(try_sql(as_ann, lower).find("an achievement only rises"), std::string::npos) << lower;
  EXPECT_EQ(sql_value(as_ann, kills), "10 true");
  EXPECT_EQ(try_sql(as_ann, "UPDATE korvan_achievements SET steps = steps + 1 WHERE id = 'NOOB'"),
            "")
      << "raising stays allowed";

  // Ann's run, then Bob's copy of the same bytes with a digest of his own.
  const std::string submit =
      "INSERT INTO korvan_score_submissions (leaderboard, score, replay_digest, replay, status)"
      " VALUES ('BEST', 900, 'feed', '\\x4b52504c01aa', 'pending')";
  ASSERT_EQ(try_sql(as_ann, submit), "");
  ASSERT_EQ(try_sql(as_bob, submit), "");
  ASSERT_EQ(try_sql(as_ann, submit), "") << "Ann sending her run again is still hers";
  EXPECT_EQ(sql_value(db.url(),
                      "SELECT string_agg(concat_ws(' ', player = '" + ann +
                          "', status, refusal, replay_digest = encode(sha256(replay), 'hex')), ','"
                          " ORDER BY id) FROM korvan_score_submissions"),
            "t pending t,f rejected copied t,t pending t");
  EXPECT_EQ(sql_value(as_bob, "SELECT verdict FROM korvan_score_submissions"),
            "refused: another player submitted this replay first");
  // Nor can a player set a refusal or an owner of its own.
  EXPECT_NE(try_sql(as_bob, "INSERT INTO korvan_replay_owners VALUES ('x', current_user)"), "");
  sql(db.url(), "DROP OWNED BY " + game_role + ", " + operator_role + ", " + ann + ", " + bob);
  sql(pg_test::server_url(),
      "DROP ROLE " + ann + ", " + bob + ", " + game_role + ", " + operator_role);
}

// A server that stops mid-run holds up no call; the reports kept meanwhile
// land once it is back.
TEST(PostgresGamesService, AStoppedServerHoldsNothingUpAndCatchesUpWhenBack) {
  REQUIRE_PG_SERVER();
  pg_test::OwnServer server;
  ASSERT_FALSE(server.url().empty());
  engine::MainThreadQueue queue;
  PostgresGamesService games(server.url(), small_config(), queue, quick());
  games.increment("KILLS", 2);
  ASSERT_TRUE(games.flush(10s));
  ASSERT_TRUE(games.is_connected());

  ASSERT_TRUE(server.halt());
  int done = 0;
  games.increment("KILLS", 3, [&](bool ok) { done += ok; });
  games.report_score(1234, "BEST", [&](bool ok) { done += ok; });
  // Accepted while the server is down: the completions come, the screens
  // show the reports, and a flush gives up at once instead of waiting.
  ASSERT_TRUE(services_test::pump_until(queue, [&] { return done == 2; }));
  EXPECT_EQ(find(games.achievements(), "KILLS")->steps, 5);
  EXPECT_TRUE(games.leaderboard("BEST").empty()) << "a report waits for its check";
  ASSERT_TRUE(services_test::pump_until(queue, [&] { return !games.is_connected(); }));
  EXPECT_FALSE(games.flush(10s));
  EXPECT_EQ(games.waiting(), 2u);

  ASSERT_TRUE(server.resume());
  ASSERT_TRUE(services_test::pump_until(queue, [&] { return games.waiting() == 0; }));
  ASSERT_TRUE(games.flush(10s));
  EXPECT_EQ(sql_value(server.url(), "SELECT steps FROM korvan_achievements"), "5");
  EXPECT_EQ(sql_value(server.url(), "SELECT score FROM korvan_score_submissions"), "1234");
}

// Unlock notices come from what the server holds: one it holds unlocked
// already stays quiet, also when reported before the first read.
TEST(PostgresGamesService, TellsOfEachUnlockOnceFromWhatTheServerHolds) {
  REQUIRE_PG_SERVER();
  pg_test::OwnDatabase db;
  engine::MainThreadQueue queue;
  GamesConfig config = parse_games_config(R"({
    "entries": [
      {"constant": "achievement_noob", "id": "NOOB", "kind": "standard", "title": "Noob"},
      {"constant": "achievement_first", "id": "FIRST", "kind": "standard", "title": "First"},
      {"constant": "achievement_kills", "id": "KILLS", "kind": "incremental", "steps_to_unlock": 10},
      {"constant": "achievement_time", "id": "TIME", "kind": "incremental", "steps_to_unlock": 4}
    ]})",
                                          "test");
  {
    PostgresGamesService earlier(db.url(), config, queue, quick());
    earlier.report_progress("NOOB", 100.0);
    earlier.increment("KILLS", 8);
    ASSERT_TRUE(earlier.flush(10s));
  }
  queue.drain();

  std::vector<std::string> heard;
  PostgresGamesService games(db.url(), config, queue, quick());
  games.set_unlock_listener([&](const AchievementView& a) {
    heard.push_back(a.id + ":" + a.title + ":" + std::to_string(a.steps) +
                    (a.unlocked ? "" : " (locked?)"));
  });
  // Reported before the copy is read: NOOB is unlocked on the server, KILLS
  // is two steps short there (one on its own would not unlock it).
  games.report_progress("NOOB", 100.0);
  games.increment("KILLS", 1);
  games.increment("KILLS", 1);
  games.report_progress("TIME", 60.0);  // 2 of 4
  ASSERT_TRUE(games.flush(10s));
  ASSERT_TRUE(services_test::pump_until(queue, [&] { return !heard.empty(); }));
  EXPECT_EQ(heard, (std::vector<std::string>{"KILLS::10"}));

  // With the copy read, a notice is decided at the report and comes in a
  // later frame, once.
  heard.clear();
  games.report_progress("FIRST", 99.0);
  games.set_steps_at_least("TIME", 4);
  games.report_progress("FIRST", 100.0);
  games.report_progress("FIRST", 100.0);
  games.increment("KILLS", 3);
  EXPECT_TRUE(heard.empty()) << "notices wait for the main-thread queue";
  queue.drain();
  EXPECT_EQ(heard, (std::vector<std::string>{"TIME::4", "FIRST:First:0"}));
  ASSERT_TRUE(games.flush(10s));
  queue.drain();
  EXPECT_EQ(heard.size(), 2u) << "the server's answer tells nothing again";
}

TEST(PostgresGamesService, ReportsLeftAtQuitAreCountedInOneLine) {
  engine::LogCapture log;
  engine::MainThreadQueue queue;
  {
    auto options = quick();
    options.flush_deadline = 200ms;
    // Nothing listens on port 1.
    PostgresGamesService games("postgresql://korvan:hunter2@127.0.0.1:1/korvan", small_config(),
                               queue, options);
    games.increment("KILLS", 1);
    games.report_progress("NOOB", 100.0);
    games.report_score(5, "BEST");
    games.report_score(9, "BEST");
  }
  EXPECT_EQ(log.count("3 achievement and score changes could not be stored before closing and are "
                      "lost"),
            1);
  EXPECT_FALSE(log.contains("hunter2"));
}

// The outage across launches: reports made while the server is down wait
// in the outbox file through the quit (said in one line, not as lost), and a
// later launch delivers them once the server answers, once.
TEST(PostgresGamesService, ReportsOfAnOutageAreDeliveredByALaterLaunchOnce) {
  REQUIRE_PG_SERVER();
  pg_test::OwnServer server;
  ASSERT_FALSE(server.url().empty());
  testing_support::TempFolder dir;
  const auto file = dir.path / "outbox.db";
  engine::MainThreadQueue queue;
  {
    // The tables exist: the server has been used before.
    PostgresGamesService games(server.url(), small_config(), queue, quick());
    ASSERT_TRUE(games.flush(10s));
  }
  ASSERT_TRUE(server.halt());
  {
    engine::LogCapture log;
    {
      auto outbox = std::make_shared<cloud::Outbox>(file);
      auto options = quick();
      options.flush_deadline = 300ms;
      PostgresGamesService games(server.url(), small_config(), queue, options, outbox);
      games.increment("KILLS", 3);
      games.report_progress("NOOB", 100.0);
      games.report_score_with_replay(4321, "BEST", {"build-1", "digest-1", {1, 2, 0, 3}});
      games.increment("KILLS", 1);
    }
    EXPECT_EQ(log.count("3 achievement and score changes wait in the outbox and will be sent when "
                        "the server answers"),
              1);
    EXPECT_FALSE(log.contains("lost"));
  }
  EXPECT_EQ(cloud::Outbox(file).size(cloud::Outbox::kGames), 3u);

  ASSERT_TRUE(server.resume());
  const std::string submissions =
      "SELECT string_agg(concat_ws(' ', score, status, build, replay_digest,"
      " encode(replay, 'hex')), ',') FROM korvan_score_submissions";
  for (int launch = 0; launch < 2; ++launch) {
    auto outbox = std::make_shared<cloud::Outbox>(file);
    PostgresGamesService games(server.url(), small_config(), queue, quick(), outbox);
    ASSERT_TRUE(services_test::pump_until(queue, [&] { return games.waiting() == 0; }));
    ASSERT_TRUE(games.flush(10s));
    EXPECT_EQ(outbox->size(), 0u);
    EXPECT_EQ(find(games.achievements(), "KILLS")->steps, 4) << "launch " << launch;
    EXPECT_TRUE(find(games.achievements(), "NOOB")->unlocked);
    // The digest is the server's own of the bytes, not the one sent.
    EXPECT_EQ(sql_value(server.url(), submissions),
              "4321 pending build-1 "
              "2b068a6e083e0adb730df40bf468a75a216c5e00e3a3f9539b5baabf6b1d96d4 01020003")
        << "launch " << launch;
  }
}

// A report whose acknowledgement was lost (the server applied it, the game
// never heard so and sends it again, in this launch or the next) changes
// nothing the second time: the server knows its key.
TEST(PostgresGamesService, AReportSentAgainAfterALostAcknowledgementAppliesOnce) {
  REQUIRE_PG_SERVER();
  pg_test::OwnDatabase db;
  testing_support::TempFolder dir;
  const auto file = dir.path / "outbox.db";
  engine::MainThreadQueue queue;
  std::vector<cloud::Outbox::Entry> sent;
  {
    // Kept, as they were when they went to the server.
    auto outbox = std::make_shared<cloud::Outbox>(file);
    PostgresGamesService games(db.url(), small_config(), queue, quick(), outbox);
    ASSERT_TRUE(games.flush(10s));
    // The server holds the write until the entries have been looked at.
    PGconn* holder = PQconnectdb(db.url().c_str());
    PQclear(PQexec(holder, "BEGIN"));
    PQclear(PQexec(holder, "LOCK TABLE korvan_report_keys IN EXCLUSIVE MODE"));
    games.increment("KILLS", 2);
    games.report_score(777, "BEST");
    ASSERT_TRUE(services_test::pump_until(queue, [&] {
      return outbox->waiting(cloud::Outbox::kGames, games.outbox_target()).size() == 2;
    }));
    sent = outbox->waiting(cloud::Outbox::kGames, games.outbox_target());
    PQclear(PQexec(holder, "COMMIT"));
    PQfinish(holder);
    ASSERT_TRUE(services_test::pump_until(queue, [&] { return games.waiting() == 0; }));
    ASSERT_TRUE(games.flush(10s));
  }
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sql_value(db.url(), "SELECT steps FROM korvan_achievements WHERE id = 'KILLS'"), "2");
  // The acknowledgement is lost: the entries are back in the outbox.
  {
    cloud::Outbox outbox(file);
    for (const auto& entry : sent) outbox.put(entry);
    ASSERT_TRUE(outbox.flush(5s));
  }
  auto outbox = std::make_shared<cloud::Outbox>(file);
  PostgresGamesService games(db.url(), small_config(), queue, quick(), outbox);
  games.increment("KILLS", 1);  // a new report is applied as ever
  ASSERT_TRUE(services_test::pump_until(queue, [&] { return games.waiting() == 0; }));
  ASSERT_TRUE(games.flush(10s));
  EXPECT_EQ(outbox->size(), 0u);
  EXPECT_EQ(sql_value(db.url(), "SELECT steps FROM korvan_achievements WHERE id = 'KILLS'"), "3");
  EXPECT_EQ(sql_value(db.url(), "SELECT count(*) FROM korvan_score_submissions"), "1");
  EXPECT_EQ(find(games.achievements(), "KILLS")->steps, 3);
}

// The same on the wire: the server stores the transaction and the
// connection breaks before its answer arrives. The service sends it again
// on a new connection, and the server applies it once.
TEST(PostgresGamesService, ACommitWhoseAnswerWasLostIsAppliedOnce) {
  REQUIRE_PG_SERVER();
  pg_test::OwnDatabase db;
  pg_test::PgRelay relay(db.url());
  engine::MainThreadQueue queue;
  PostgresGamesService games(relay.url(), small_config(), queue, quick());
  ASSERT_TRUE(games.flush(10s));
  relay.arm_commit_cut();
  games.increment("KILLS", 2);
  games.report_score(555, "BEST");
  ASSERT_TRUE(services_test::pump_until(queue, [&] { return relay.dropped() == 1; }));
  ASSERT_TRUE(services_test::pump_until(queue, [&] { return games.waiting() == 0; }));
  ASSERT_TRUE(games.flush(10s));
  EXPECT_EQ(sql_value(db.url(), "SELECT steps FROM korvan_achievements WHERE id = 'KILLS'"), "2");
  EXPECT_EQ(sql_value(db.url(), "SELECT count(*) FROM korvan_score_submissions"), "1");
  EXPECT_EQ(find(games.achievements(), "KILLS")->steps, 2);
}

}  // namespace
}  // namespace services::games
