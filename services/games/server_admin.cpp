/*
 * Carries out an operator's work on the game's PostgreSQL servers: listing and removing players,
 * withdrawing scores, pruning old rows, and backing up and restoring. Each public function opens
 * its own sessions and groups its related changes on a server in a transaction; failures come back
 * as a message or as nullopt with `error`. The tree and the games tables may live on one server or
 * two, and equal addresses mean one, handled through a single session. Backup and restore share
 * the table lists and a line format: copy_table writes rows as JSON with their server and table,
 * and insert_rows puts them back.
 */
#include "services/games/server_admin.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "services/cloud/database_url.h"
#include "services/cloud/pg_session.h"

namespace services::games {

namespace pg = cloud::pg;

namespace {

// Connects without touching the schema, which is why pruning, backup and restore use it directly
// and cope with absent tables themselves. The address goes into the message only through
// redact_database_url.
std::unique_ptr<pg::Session> open_session(const std::string& url, std::string& error) {
  auto session = pg::Session::open(url, error);
  if (!session)
    error = "cannot reach the database server " + cloud::redact_database_url(url) + ": " + error;
  return session;
}

// A session with the games tables in place; nullptr with `error`.
std::unique_ptr<pg::Session> open_games(const std::string& url, std::string& error) {
  auto session = open_session(url, error);
  // Required by the call but not looked at: here a lost connection and a refused statement both
  // end in nullptr with the message in `error`.
  bool lost = false;
  if (session && !pg::migrate_games_schema(*session, error, lost)) return nullptr;
  return session;
}

// Whether `name` is a role that only plays in `game_role`: a member, and
// neither a superuser nor one that can make roles or pass row security.
std::optional<bool> is_player(pg::Session& session, const std::string& name,
                              const std::string& game_role, std::string& error) {
  // nullopt means the question could not be asked; false also covers a role that does not exist,
  // since the query then has no row. The game role itself is excluded because PostgreSQL counts a
  // role as a member of itself, and removing a "player" must never drop it.
  auto found = session.exec(
      "SELECT pg_has_role(r.oid, g.oid, 'MEMBER') AND NOT (r.rolsuper OR r.rolcreaterole OR"
      " r.rolbypassrls) AND r.rolname <> g.rolname FROM pg_roles r, pg_roles g"
      " WHERE r.rolname = $1 AND g.rolname = $2",
      {name, game_role});
  if (!found.ok()) {
    error = found.error;
    return std::nullopt;
  }
  return found.rows() > 0 && found.text(0, 0) == "t";
}

// Runs statements in order; false with `error` at the first that fails.
bool run_all(pg::Session& session,
             const std::vector<std::pair<const char*, std::vector<pg::Param>>>& statements,
             std::string& error) {
  // Neither begins nor rolls back a transaction. A caller that began one must send ROLLBACK after
  // a false, because PostgreSQL refuses further statements in a failed transaction.
  for (const auto& [sql, params] : statements) {
    auto done = session.exec(sql, params);
    if (!done.ok()) {
      error = done.error;
      return false;
    }
  }
  return true;
}

// The tables of a backup, in the order a restore fills them.
const char* const kTreeTables[] = {"korvan_nodes"};
// Submissions stand before scores because a leaderboard row names its submission; a restore fills
// in this order and empties in reverse.
const char* const kGamesTables[] = {"korvan_achievements", "korvan_score_submissions",
                                    "korvan_scores"};
// Tables a backup carries when the server has them (newer schema versions):
// the games server's, and the tree's (the keys of writes already applied).
const char* const kOptionalTables[] = {"korvan_replay_owners", "korvan_report_keys"};
const char* const kOptionalTreeTables[] = {"korvan_write_keys"};

// Appends every row of `table` as a backup line, through a cursor so a
// large table never sits in memory at once.
bool copy_table(pg::Session& session, const char* server, const char* table, std::string& text,
                std::int64_t& count, std::string& error) {
  // A cursor declared this way lives only inside a transaction, so the caller must have begun one.
  // The table name is pasted into the SQL as it stands and therefore has to come from the fixed
  // lists above.
  const std::string declare =
      std::string("DECLARE korvan_rows NO SCROLL CURSOR FOR SELECT to_jsonb(t)::text FROM ") +
      table + " t";
  auto declared = session.exec(declare.c_str());
  if (!declared.ok()) {
    error = declared.error;
    return false;
  }
  for (;;) {
    // Fetches until a batch comes back empty: 1200 rows take fetches of 500, 500 and 200, then one
    // of 0 that ends the loop.
    auto rows = session.exec("FETCH 500 FROM korvan_rows");
    if (!rows.ok()) {
      error = rows.error;
      return false;
    }
    for (int r = 0; r < rows.rows(); ++r) {
      // The line is put together as text, so server and table must be plain names that need no
      // JSON escaping. The row is already JSON, and jsonb prints line breaks inside strings as
      // escapes, which keeps each row on one line, as the restore expects.
      text += R"({"s":")";
      text += server;
      text += R"(","t":")";
      text += table;
      text += R"(","r":)";
      text += rows.text(r, 0);
      text += "}\n";
      ++count;
    }
    if (rows.rows() == 0) break;
  }
  // Frees the cursor's name, which the next table copied in the same transaction declares again.
  return session.exec("CLOSE korvan_rows").ok();
}

bool table_exists(pg::Session& session, const char* table) {
  // to_regclass answers NULL for an unknown table instead of raising an error, so the test can be
  // made inside a transaction without aborting it. A failed query also counts as "no such table".
  auto found = session.exec("SELECT to_regclass($1) IS NOT NULL", {std::string(table)});
  return found.ok() && found.text(0, 0) == "t";
}

// Writes to a neighbouring ".partial" file and renames it at the end. Because both names are in
// the same folder, the rename replaces the target in one step, and an earlier backup of that name
// stays whole until the new one is complete.
bool write_private(const std::filesystem::path& file, const std::string& text, std::string& error) {
  const std::filesystem::path partial = file.string() + ".partial";
  const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot write " + partial.string() + ": " + std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = "cannot write " + partial.string() + ": " + std::strerror(errno);
      close(fd);
      unlink(partial.c_str());
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // The data is forced to disk before the rename, so that after a power cut the final name does
  // not stand for contents that were never written.
  if (fsync(fd) != 0 || close(fd) != 0) {
    error = "cannot write " + partial.string() + ": " + std::strerror(errno);
    unlink(partial.c_str());
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(partial, file, ec);
  if (ec) {
    error = "cannot write " + file.string() + ": " + ec.message();
    unlink(partial.c_str());
    return false;
  }
  return true;
}

// Inserts rows of one table (JSON objects as to_jsonb wrote them), only
// their keys that are the table's columns, in batches.
bool insert_rows(pg::Session& session, const std::string& table,
                 const std::vector<nlohmann::json>& rows, const char* on_conflict,
                 std::string& error) {
  // Besides saving a query, this protects rows.front() below, which needs at least one row.
  if (rows.empty()) return true;
  auto columns = session.exec(
      "SELECT column_name FROM information_schema.columns WHERE table_name = $1"
      " AND table_schema = current_schema() ORDER BY ordinal_position",
      {table});
  if (!columns.ok()) {
    error = columns.error;
    return false;
  }
  // The names come from the server's catalogue, never from the file.
  std::string list;
  for (int c = 0; c < columns.rows(); ++c) {
    const std::string name = columns.text(c, 0);
    // The first row speaks for all: to_jsonb writes every column of a table, NULLs included, so
    // the rows of one table share their keys. A column the backup lacks is left out of the
    // statement and takes its default, which lets an older backup go into a newer table.
    if (!rows.front().contains(name)) continue;
    if (!list.empty()) list += ", ";
    list += '"' + name + '"';
  }
  // jsonb_populate_recordset uses the table's own row type to turn the JSON values back into
  // column types, so no types are spelled out here. The rows travel as one bound parameter, and
  // `on_conflict` is appended as SQL, empty for a plain insert.
  const std::string sql = "INSERT INTO " + table + " (" + list + ") SELECT " + list +
                          " FROM jsonb_populate_recordset(NULL::" + table + ", $1::jsonb) " +
                          on_conflict;
  // Limits the size of one statement: 450 rows go as 0-199, 200-399 and 400-449. The batches are
  // separate statements, so only the caller's transaction makes them succeed or fail together.
  for (std::size_t i = 0; i < rows.size(); i += 200) {
    nlohmann::json batch = nlohmann::json::array();
    for (std::size_t j = i; j < std::min(rows.size(), i + 200); ++j) batch.push_back(rows[j]);
    auto done = session.exec(sql.c_str(), {batch.dump()});
    if (!done.ok()) {
      error = "cannot restore " + table + ": " + done.error;
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::vector<PlayerRow>> list_players(const std::string& url,
                                                   const std::string& game_role,
                                                   std::string& error) {
  auto session = open_games(url, error);
  if (!session) return std::nullopt;
  // The counts are subqueries because joining achievements and submissions to the role would
  // multiply their rows. Membership is read from pg_auth_members, so this lists direct members of
  // the game role.
  auto rows = session->exec(
      "SELECT r.rolname, r.rolcanlogin,"
      " (SELECT count(*) FROM korvan_achievements a WHERE a.player = r.rolname),"
      " (SELECT count(*) FROM korvan_score_submissions s WHERE s.player = r.rolname),"
      " (SELECT max(score) FROM korvan_scores k WHERE k.player = r.rolname"
      "  AND k.status = 'verified')"
      " FROM pg_roles r JOIN pg_auth_members m ON m.member = r.oid"
      " JOIN pg_roles g ON g.oid = m.roleid WHERE g.rolname = $1 ORDER BY 1",
      {game_role});
  if (!rows.ok()) {
    error = rows.error;
    return std::nullopt;
  }
  std::vector<PlayerRow> players;
  for (int r = 0; r < rows.rows(); ++r) {
    PlayerRow row{rows.text(r, 0), rows.text(r, 1) == "t", rows.integer(r, 2), rows.integer(r, 3),
                  std::nullopt};
    // max over no rows is NULL; the test keeps "no verified score" apart from a score of 0.
    if (!rows.is_null(r, 4)) row.best = rows.integer(r, 4);
    players.push_back(std::move(row));
  }
  return players;
}

// Adds one audit line on a session of its own, outside any other transaction. It returns nothing:
// if the server cannot be reached or has no audit table, the note is skipped and the caller is not
// told.
void audit_note(const std::string& url, const std::string& what, const std::string& key) {
  std::string error;
  auto session = pg::Session::open(url, error);
  if (session && table_exists(*session, "korvan_audit"))
    session->exec("INSERT INTO korvan_audit (what, key) VALUES ($1, $2)", {what, key});
}

// Deletes the rows if asked, drops the role and writes the audit line in one transaction on the
// games server, so a failure at any of these steps undoes them all. Returns nullopt on success,
// otherwise the reason.
std::optional<std::string> remove_player(const std::string& url, const std::string& tree_url,
                                         const std::string& player, const std::string& game_role,
                                         bool delete_rows) {
  std::string error;
  auto session = open_games(url, error);
  if (!session) return error;
  const auto player_role = is_player(*session, player, game_role, error);
  if (!player_role) return error;
  if (!*player_role)
    return "there is no player " + player + " in " + game_role + " (list-players lists them)";
  // With one server the player's tree rows can go in the same transaction as the role; with two
  // they need a second session, after the commit.
  const bool same_server = tree_url == url;
  if (!session->exec("BEGIN").ok()) return "cannot start a transaction";
  const auto fail = [&](const std::string& why) {
    session->exec("ROLLBACK");
    return std::optional<std::string>(why);
  };
  if (delete_rows) {
    // Leaderboard rows go before the submissions they name.
    if (!run_all(*session,
                 {{"DELETE FROM korvan_scores WHERE player = $1", {player}},
                  {"DELETE FROM korvan_score_submissions WHERE player = $1", {player}},
                  {"DELETE FROM korvan_achievements WHERE player = $1", {player}},
                  {"DELETE FROM korvan_verify_turns WHERE player = $1", {player}}},
                 error))
      return fail(error);
    // The keys of their reports already applied, where the server keeps them.
    if (table_exists(*session, "korvan_report_keys") &&
        !run_all(*session, {{"DELETE FROM korvan_report_keys WHERE player = $1", {player}}}, error))
      return fail(error);
    // Looked up first because a DELETE on a missing table would fail and abort the whole removal.
    if (same_server && table_exists(*session, "korvan_write_keys") &&
        !run_all(*session, {{"DELETE FROM korvan_write_keys WHERE role = $1", {player}}}, error))
      return fail(error);
    if (same_server && table_exists(*session, "korvan_nodes") &&
        !run_all(*session,
                 {{"DELETE FROM korvan_nodes WHERE path[1] = korvan_record_key($1)", {player}}},
                 error))
      return fail(error);
  }
  if (auto e = pg::run_built(*session, "SELECT format('DROP ROLE %I', $1::text)", {player}))
    return fail("cannot remove the role " + player + ": " + *e);
  // The audit line is written before COMMIT so that it exists exactly when the removal does.
  if (!run_all(*session,
               {{"INSERT INTO korvan_audit (what, key) VALUES ($1, $2)",
                 {std::string(delete_rows ? "player removed with their rows"
                                          : "player removed, rows kept"),
                  player}},
                {"COMMIT", {}}},
               error))
    return fail(error);
  // The other server cannot join the transaction above, which is already committed. That is why
  // the messages from here on say the role is gone and only the score records remain.
  if (delete_rows && !same_server && !tree_url.empty()) {
    auto tree = open_session(tree_url, error);
    if (!tree) return "the role is removed, but not their score records: " + error;
    auto done =
        tree->exec("DELETE FROM korvan_nodes WHERE path[1] = korvan_record_key($1)", {player});
    if (!done.ok()) return "the role is removed, but not their score records: " + done.error;
  }
  return std::nullopt;
}

// Marks verified submissions as withdrawn, then rebuilds the player's leaderboard rows from what
// is still verified. Returns how many were withdrawn, where 0 means there was nothing to withdraw,
// or nullopt with `error`.
std::optional<int> withdraw_score(const std::string& url, const std::string& player,
                                  const std::string& reason, bool all, std::string& error) {
  auto session = open_games(url, error);
  if (!session) return std::nullopt;
  if (!session->exec("BEGIN").ok()) {
    error = "cannot start a transaction";
    return std::nullopt;
  }
  // Without `all` only the runs the leaderboard shows are taken. Someone with verified runs of 900
  // and 1200 on one leaderboard loses the 1200 and drops to 900; with `all` both go and no row is
  // left. In the rebuild, DISTINCT ON keeps the first row per leaderboard, so the highest score
  // wins and the earlier report breaks a tie.
  auto withdrawn = session->exec(
      all ? "UPDATE korvan_score_submissions SET status = 'withdrawn', verdict = $2,"
            " checked_at = now() WHERE player = $1 AND status = 'verified' RETURNING id"
          : "UPDATE korvan_score_submissions SET status = 'withdrawn', verdict = $2,"
            " checked_at = now() WHERE status = 'verified' AND id IN (SELECT submission FROM"
            " korvan_scores WHERE player = $1 AND status = 'verified') RETURNING id",
      {player, "withdrawn: " + reason});
  // The leaderboard row becomes the best verified run left, if any.
  if (!withdrawn.ok() ||
      !run_all(*session,
               {{"DELETE FROM korvan_scores WHERE player = $1", {player}},
                {"INSERT INTO korvan_scores (leaderboard, player, score, reported_at, build,"
                 " replay_digest, status, submission) SELECT DISTINCT ON (leaderboard)"
                 " leaderboard, player, score, reported_at, build, replay_digest, 'verified', id"
                 " FROM korvan_score_submissions WHERE player = $1 AND status = 'verified'"
                 " ORDER BY leaderboard, score DESC, reported_at",
                 {player}},
                {"COMMIT", {}}},
               error)) {
    // run_all sets `error` itself, but it never ran if the UPDATE failed, so that message is
    // copied here.
    if (!withdrawn.ok()) error = withdrawn.error;
    session->exec("ROLLBACK");
    return std::nullopt;
  }
  return withdrawn.rows();
}

std::optional<std::string> prune_server(const std::string& tree_url, const std::string& games_url,
                                        int key_days, int audit_days, Pruned& pruned) {
  std::vector<std::string> servers;
  if (!tree_url.empty()) servers.push_back(tree_url);
  // A server that holds both parts is visited once, or its audit table would be pruned and noted
  // twice.
  if (!games_url.empty() && games_url != tree_url) servers.push_back(games_url);
  const std::string keys = std::to_string(key_days), audit = std::to_string(audit_days);
  for (const std::string& url : servers) {
    std::string error;
    auto session = open_session(url, error);
    if (!session) return error;
    if (!session->exec("BEGIN").ok()) return "cannot start a transaction";
    std::int64_t audit_rows = 0;
    // Deletes from `table` what `age_column` says is older than `days`:
    // the rows it took, or nullopt with `error`.
    const auto prune = [&](const char* table, const char* age_column,
                           const std::string& days) -> std::optional<std::int64_t> {
      // A table this server lacks counts as nothing to prune, not as a failure.
      if (!table_exists(*session, table)) return 0;
      // The DELETE sits in a WITH clause so that one statement both removes the rows and returns
      // their number. Table and column names are pasted in and come from the literals below; the
      // number of days is bound.
      const std::string sql = std::string("WITH gone AS (DELETE FROM ") + table + " WHERE " +
                              age_column +
                              " < now() - make_interval(days => $1::int) RETURNING 1)"
                              " SELECT count(*) FROM gone";
      auto done = session->exec(sql.c_str(), {days});
      if (!done.ok()) {
        error = std::string("cannot prune ") + table + ": " + done.error;
        return std::nullopt;
      }
      return done.integer(0, 0);
    };
    const auto fail = [&] {
      session->exec("ROLLBACK");
      return std::optional<std::string>(error);
    };
    // Not an either-or with the next test: on a shared server both hold, and both key tables are
    // pruned in one transaction.
    if (url == games_url) {
      const auto n = prune("korvan_report_keys", "applied_at", keys);
      if (!n) return fail();
      pruned.report_keys += *n;
    }
    if (url == tree_url) {
      const auto n = prune("korvan_write_keys", "applied_at", keys);
      if (!n) return fail();
      pruned.write_keys += *n;
    }
    // Comes before the note below, whose text needs the number of rows it removed.
    const auto n = prune("korvan_audit", "at", audit);
    if (!n) return fail();
    audit_rows = *n;
    pruned.audit_rows += audit_rows;
    if (table_exists(*session, "korvan_audit") &&
        !run_all(*session,
                 {{"INSERT INTO korvan_audit (what, key) VALUES ('pruned', $1)",
                   {"keys over " + keys + " days, " + std::to_string(audit_rows) +
                    " audit rows over " + audit + " days"}}},
                 error))
      return fail();
    // Each server commits before the next is opened, so an error on the second leaves the first
    // one pruned.
    if (!run_all(*session, {{"COMMIT", {}}}, error)) return fail();
  }
  return std::nullopt;
}

std::optional<std::string> backup_server(const std::string& tree_url, const std::string& games_url,
                                         const std::string& game_role,
                                         const std::filesystem::path& file, std::string& summary) {
  std::string error;
  std::string text;
  nlohmann::json header = {{"korvan_backup", kBackupFormat},
                           {"store", "server"},
                           {"game_role", game_role},
                           {"tree", !tree_url.empty()},
                           {"games", !games_url.empty()}};
  std::map<std::string, std::int64_t> counts;
  std::vector<std::pair<const char*, std::string>> servers;
  // A shared server appears once, as "games", and its tree rows carry that label in the file. The
  // restore knows this and looks for tree rows under both labels.
  if (!games_url.empty()) servers.emplace_back("games", games_url);
  if (!tree_url.empty() && tree_url != games_url) servers.emplace_back("tree", tree_url);
  // Each server gets its own snapshot, so with two of them the halves may differ by whatever was
  // written in between; the header records which case this is.
  header["one_snapshot"] = servers.size() == 1;
  std::string body;
  for (const auto& [server, url] : servers) {
    // A backup only reads: a table the server does not have is left out.
    auto session = open_session(url, error);
    if (!session) return error;
    // One snapshot of the whole server: rows written meanwhile are either
    // all in the copy or all left out.
    if (!session->exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY").ok())
      return "cannot start a snapshot transaction";
    std::vector<const char*> tables;
    // Holds for a tree server of its own and for a shared one, where the tree tables join the
    // games tables in the same snapshot.
    if (!tree_url.empty() && (tree_url == url)) {
      tables.push_back(kTreeTables[0]);
      for (const char* t : kOptionalTreeTables) tables.push_back(t);
    }
    if (std::string(server) == "games") {
      for (const char* t : kGamesTables) tables.push_back(t);
      for (const char* t : kOptionalTables) tables.push_back(t);
    }
    tables.push_back("korvan_audit");
    for (const char* table : tables) {
      if (!table_exists(*session, table)) continue;
      // The count is passed by reference and adds up over servers, so korvan_audit from two
      // servers shows as one total. Returning early needs no ROLLBACK: the transaction is
      // read-only and ends with the session.
      if (!copy_table(*session, server, table, body, counts[table], error)) return error;
    }
    if (std::string(server) == "games") {
      // Roles live in the server's catalogue, not in a table of the game, so they are written as
      // rows of a made-up table "players" holding the name and whether the role can log in.
      // Passwords are not part of it.
      auto players = session->exec(
          "SELECT r.rolname, r.rolcanlogin FROM pg_roles r JOIN pg_auth_members m"
          " ON m.member = r.oid JOIN pg_roles g ON g.oid = m.roleid WHERE g.rolname = $1"
          " ORDER BY 1",
          {game_role});
      if (!players.ok()) return players.error;
      for (int r = 0; r < players.rows(); ++r) {
        // dump would throw on text that is not valid UTF-8; the replace handler substitutes the
        // bad bytes, so one odd name cannot stop the backup.
        body +=
            nlohmann::json(
                {{"s", "games"},
                 {"t", "players"},
                 {"r", {{"name", players.text(r, 0)}, {"can_log_in", players.text(r, 1) == "t"}}}})
                .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
            "\n";
        ++counts["players"];
      }
      auto version = table_exists(*session, "korvan_games_schema")
                         ? session->exec("SELECT max(version) FROM korvan_games_schema")
                         : pg::Result();
      // max over an empty version table gives one row holding NULL, and the header then goes
      // without the entry.
      if (version.rows() > 0 && !version.is_null(0, 0))
        header["games_schema"] = version.integer(0, 0);
    }
    session->exec("COMMIT");
  }
  // The header is the first line of the file but is turned into text last, because the schema
  // version is known only once the servers have been read.
  text = header.dump() + "\n" + body;
  if (!write_private(file, text, error)) return error;
  for (const auto& [table, count] : counts) {
    if (!summary.empty()) summary += ", ";
    summary += std::to_string(count) + " " + table;
  }
  return std::nullopt;
}

std::optional<std::string> restore_server(const std::string& tree_url, const std::string& games_url,
                                          const std::string& game_role,
                                          const std::filesystem::path& file, bool force,
                                          std::string& summary) {
  std::ifstream in(file);
  if (!in) return "cannot read " + file.string();
  std::string line;
  if (!std::getline(in, line)) return file.string() + " is empty";
  // With exceptions turned off, a line that is not JSON gives a discarded value, which the next
  // test turns into a message.
  const auto header = nlohmann::json::parse(line, nullptr, false);
  if (header.is_discarded() || !header.is_object() || !header.contains("korvan_backup") ||
      !header["korvan_backup"].is_number_integer())
    return file.string() + " is not a korvan-cloud backup";
  // Only newer formats are refused; an equal or lower number is read on.
  if (header["korvan_backup"].get<int>() > kBackupFormat)
    return file.string() + " is a backup of format " +
           std::to_string(header["korvan_backup"].get<int>()) + ", newer than this tool reads (" +
           std::to_string(kBackupFormat) + ")";
  if (header.value("store", "") != "server")
    return file.string() +
           " is a backup of the embedded store: restore it without a server address";
  // Rows by server and table, as written.
  std::map<std::string, std::map<std::string, std::vector<nlohmann::json>>> rows;
  int number = 1;
  while (std::getline(in, line)) {
    ++number;
    auto row = nlohmann::json::parse(line, nullptr, false);
    // Each line is checked before any server is contacted, so a damaged file changes nothing.
    if (row.is_discarded() || !row.is_object() || !row.contains("s") || !row["s"].is_string() ||
        !row.contains("t") || !row["t"].is_string() || !row.contains("r") || !row["r"].is_object())
      return file.string() + ":" + std::to_string(number) + " is not a backup line";
    rows[row["s"].get<std::string>()][row["t"].get<std::string>()].push_back(row["r"]);
  }
  // Keeps each server's session, and with it its open transaction, alive until all of them have
  // been filled.
  struct Target {
    std::string name, url;
    std::unique_ptr<pg::Session> session;
  };
  std::vector<Target> targets;
  if (!games_url.empty()) targets.push_back({"games", games_url, nullptr});
  if (!tree_url.empty() && tree_url != games_url) targets.push_back({"tree", tree_url, nullptr});
  if (targets.empty()) return "restore needs a server's address";
  std::string error;
  std::int64_t restored = 0;
  for (auto& target : targets) {
    target.session = open_session(target.url, error);
    if (!target.session) return error;
    pg::Session& session = *target.session;
    std::vector<std::string> tables;
    if (!tree_url.empty() && tree_url == target.url) tables.emplace_back("korvan_nodes");
    if (target.name == "games")
      for (const char* t : kGamesTables) tables.emplace_back(t);
    // Only the required tables are in the list at this point; the optional ones are added below if
    // the server has them, so their absence is no error.
    for (const std::string& table : tables)
      if (!table_exists(session, table.c_str()))
        return "the server has no table " + table +
               " yet: run korvan-cloud init-server with the owner's address first";
    if (target.name == "games")
      for (const char* t : kOptionalTables)
        if (table_exists(session, t)) tables.emplace_back(t);
    if (!tree_url.empty() && tree_url == target.url)
      for (const char* t : kOptionalTreeTables)
        if (table_exists(session, t)) tables.emplace_back(t);
    if (!session.exec("BEGIN").ok()) return "cannot start a transaction";
    // Rolls back every session opened so far, so an error on the second server also undoes the
    // first, which is filled but not yet committed.
    const auto fail = [&](const std::string& why) {
      for (auto& t : targets)
        if (t.session) t.session->exec("ROLLBACK");
      return std::optional<std::string>(why);
    };
    // Counts the rows the restore would delete. The audit table is not in `tables`, so a server
    // holding only audit lines counts as empty.
    std::int64_t held = 0;
    for (const std::string& table : tables) {
      auto count = session.exec(("SELECT count(*) FROM " + table).c_str());
      if (!count.ok()) return fail(count.error);
      held += count.integer(0, 0);
    }
    if (held > 0 && !force)
      return fail("the server already holds " + std::to_string(held) +
                  " rows of the game; restore --force replaces them");
    // The rows go back as they were: the tables' own triggers (a digest
    // recomputed, a change announced, an audit line) stay off until the
    // end of this transaction, which alone sees them off.
    for (const std::string& table : tables) {
      // USER leaves the internal triggers behind foreign keys switched on, so the order of
      // deleting and filling below still matters. ALTER TABLE can be rolled back in PostgreSQL, so
      // a failed restore does not leave the triggers off.
      auto done = session.exec(("ALTER TABLE " + table + " DISABLE TRIGGER USER").c_str());
      if (!done.ok()) return fail(done.error);
    }
    // Children before parents when emptying, parents before children when
    // filling (the leaderboard names its submission).
    for (auto t = tables.rbegin(); t != tables.rend(); ++t) {
      auto done = session.exec(("DELETE FROM " + *t).c_str());
      if (!done.ok()) return fail(done.error);
    }
    // The backup's tree belongs to this server whether it was taken beside
    // the games tables or on a server of its own.
    auto& mine = rows[target.name];
    for (const std::string& table : tables) {
      const bool tree_table = table == "korvan_nodes" || table == "korvan_write_keys";
      // Tree rows are sought under "tree" first, then under "games". A backup of a shared server
      // labels korvan_nodes "games"; restored to two servers, the "tree" target finds no rows
      // under its own label and takes those.
      const std::vector<nlohmann::json>& these = !tree_table ? mine[table]
                                                 : !rows["tree"][table].empty()
                                                     ? rows["tree"][table]
                                                     : rows["games"][table];
      if (!insert_rows(session, table, these, "", error)) return fail(error);
      restored += static_cast<std::int64_t>(these.size());
    }
    if (target.name == "games") {
      // Rows inserted with their own ids do not move the id sequence. If the highest restored id
      // is 57, the sequence is set to 57 and the next submission gets 58, not an id already taken.
      // greatest ignores the NULL of an empty table and yields 1, the lowest value a sequence
      // normally takes.
      if (!run_all(session,
                   {{"SELECT setval(pg_get_serial_sequence('korvan_score_submissions', 'id'),"
                     " greatest((SELECT max(id) FROM korvan_score_submissions), 1))",
                     {}}},
                   error))
        return fail(error);
      const auto players = mine.find("players");
      if (players != mine.end()) {
        for (const auto& p : players->second) {
          if (!p.contains("name") || !p["name"].is_string()) continue;
          const std::string name = p["name"].get<std::string>();
          auto exists = session.exec("SELECT 1 FROM pg_roles WHERE rolname = $1", {name});
          if (!exists.ok()) return fail(exists.error);
          // Roles belong to the server and may have outlived the game's rows, so only missing ones
          // are made. A new role has no password, since the backup holds none.
          if (exists.rows() == 0) {
            if (auto e = pg::run_built(session, "SELECT format('CREATE ROLE %I LOGIN', $1::text)",
                                       {name}))
              return fail("cannot make the role " + name + ": " + *e);
          } else {
            const auto player = is_player(session, name, game_role, error);
            if (!player) return fail(error);
            if (!*player) {
              // is_player says no for several reasons; this asks about membership alone. A role
              // that has the same name but is no member of the game role gets no grant, only a
              // note in the summary.
              auto member = session.exec("SELECT pg_has_role($1, $2, 'MEMBER')", {name, game_role});
              if (!member.ok() || member.text(0, 0) != "t") {
                summary += (summary.empty() ? "" : "; ") + std::string("the role ") + name +
                           " exists and is not a player: left as it is";
                continue;
              }
            }
          }
          // Repeating a grant the role already has is no error in PostgreSQL, so players who are
          // still members pass through here as well.
          if (auto e = pg::run_built(session, "SELECT format('GRANT %I TO %I', $1::text, $2::text)",
                                     {game_role, name}))
            return fail("cannot make " + name + " a player: " + *e);
        }
      }
    }
    // Back on within the same transaction, so other sessions never see the tables with their
    // triggers off.
    for (const std::string& table : tables) {
      auto done = session.exec(("ALTER TABLE " + table + " ENABLE TRIGGER USER").c_str());
      if (!done.ok()) return fail(done.error);
    }
    // Running games read the tree again: told of a change to everything,
    // by the tree's own function where it has one (listeners and pollers).
    if (!tree_url.empty() && tree_url == target.url) {
      // PostgreSQL delivers notifications at commit, so listeners are not told of the change until
      // they can read the restored rows. to_regprocedure gives NULL for a missing function, which
      // selects the plain notification.
      auto changed =
          session.exec("SELECT to_regprocedure('korvan_node_changed(text)') IS NOT NULL");
      session.exec(changed.ok() && changed.text(0, 0) == "t"
                       ? "SELECT korvan_node_changed('')"
                       : "SELECT pg_notify('korvan_nodes', '')");
    }
    // The audit: what the restore's own writes noted goes, the backup's
    // history comes back (rows already here stay), then one note of the
    // restore itself.
    if (table_exists(session, "korvan_audit")) {
      // Matches on the transaction's id, so only lines this restore caused are removed and older
      // history stays.
      if (!run_all(session, {{"DELETE FROM korvan_audit WHERE xact = txid_current()", {}}}, error))
        return fail(error);
      // Taken from this target's own label, so with two servers each gets back the audit history
      // that was recorded under its name.
      const auto audit = mine.find("korvan_audit");
      if (audit != mine.end() && !insert_rows(session, "korvan_audit", audit->second,
                                              "ON CONFLICT (id) DO NOTHING", error))
        return fail(error);
      // The sequence is moved first because the note that follows draws its id from it and would
      // otherwise collide with a restored line. The note holds the file's name without its folder.
      if (!run_all(session,
                   {{"SELECT setval(pg_get_serial_sequence('korvan_audit', 'id'),"
                     " greatest((SELECT max(id) FROM korvan_audit), 1))",
                     {}},
                    {"INSERT INTO korvan_audit (what, key) VALUES ('restore', $1)",
                     {file.filename().string()}}},
                   error))
        return fail(error);
    }
  }
  // Nothing is committed until every target has been filled, so an error while filling leaves each
  // server as it was.
  for (auto& target : targets) {
    auto done = target.session->exec("COMMIT");
    if (!done.ok()) return "cannot commit the restore: " + done.error;
  }
  // Puts the count before the notes on roles gathered above, as in "120 rows restored; the role x
  // exists and is not a player: left as it is". Audit lines and roles are not in the count.
  summary = std::to_string(restored) + " rows restored" + (summary.empty() ? "" : "; " + summary);
  return std::nullopt;
}

}  // namespace services::games
