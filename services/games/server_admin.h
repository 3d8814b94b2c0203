#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The operator's work on a PostgreSQL server beyond the realtime tree
// (korvan-cloud): the players' roles, taking a verified score back, and the
// backup and restore of everything the server holds for the game.
namespace services::games {

// A player of the game's group, with what the server holds of theirs.
struct PlayerRow {
  std::string name;
  bool can_log_in = false;
  std::int64_t achievements = 0;  // rows
  std::int64_t submissions = 0;
  std::optional<std::int64_t> best;  // the verified best, hundredths
};

// The members of `game_role` (never the group itself), by name.
std::optional<std::vector<PlayerRow>> list_players(const std::string& url,
                                                   const std::string& game_role,
                                                   std::string& error);

// Removes a player's login role from the server. With `delete_rows` their
// achievements, submissions and leaderboard rows go too (and, when
// `tree_url` is a server, their score records in the realtime tree, under
// their record key); without, the rows stay under the name and the
// leaderboard keeps showing them. The error, if any.
std::optional<std::string> remove_player(const std::string& url, const std::string& tree_url,
                                         const std::string& player, const std::string& game_role,
                                         bool delete_rows);

// Takes back the player's verified best (or, with `all`, every verified
// submission): each becomes 'withdrawn' with `reason` as its verdict, and
// the leaderboard row is the best verified submission left, or none. The
// count withdrawn, or nullopt with `error`.
std::optional<int> withdraw_score(const std::string& url, const std::string& player,
                                  const std::string& reason, bool all, std::string& error);

// A note in the audit table for what a trigger cannot see (a role added,
// its password reset, a role removed). Best effort.
void audit_note(const std::string& url, const std::string& what, const std::string& key);

// The least age, in days, at which an applied report's or write's key may be
// deleted: a game keeps what the server has not acknowledged in its outbox
// and sends it again at its next launch with the server in reach, so a key
// must outlive the longest a player may stay away with a report unsent.
inline constexpr int kLeastKeyDays = 30;

// What prune_server deleted.
struct Pruned {
  std::int64_t report_keys = 0, write_keys = 0, audit_rows = 0;
};

// Deletes the keys of reports and writes applied more than `key_days` ago
// (korvan_report_keys on `games_url`, korvan_write_keys on `tree_url`) and
// the audit rows older than `audit_days` on each server, one transaction per
// server; either address may be empty, a table not there yet is skipped.
// Each server's audit then notes the prune. Needs the tables' owner. The
// error, if any.
std::optional<std::string> prune_server(const std::string& tree_url, const std::string& games_url,
                                        int key_days, int audit_days, Pruned& pruned);

// The backup's format; a restore refuses a newer one.
inline constexpr int kBackupFormat = 1;

// Writes a backup of the server(s) to `file` (as FILE.partial, renamed when
// complete, mode 0600): the realtime tree's nodes from `tree_url` and the
// games tables, the audit and the players' roles (names and groups, never
// passwords) from `games_url`; either may be empty. Each server is read in
// one REPEATABLE READ READ ONLY transaction, so what it holds is copied as
// it was at one moment (one moment for both when they are one database).
// `summary` says what it holds. The error, if any.
std::optional<std::string> backup_server(const std::string& tree_url, const std::string& games_url,
                                         const std::string& game_role,
                                         const std::filesystem::path& file, std::string& summary);

// Restores a backup written by backup_server, each server in one
// transaction: refused for a newer format, a backup of the embedded store,
// or a server that already holds rows (unless `force`, which replaces
// them). Players' roles that are missing are made again, in `game_role`,
// without a password. The tables must exist (init-server). The error, if
// any.
std::optional<std::string> restore_server(const std::string& tree_url, const std::string& games_url,
                                          const std::string& game_role,
                                          const std::filesystem::path& file, bool force,
                                          std::string& summary);

}  // namespace services::games
