#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace services::cloud {

// korvan-cloud: the operator's tool for the game's cloud database.
//
//   korvan-cloud [--data-dir DIR] [--database-url URL] [--games-url URL] [--config FILE]
//                COMMAND ...
//     set-notification N TEXT   set notification N (1, 2 or 3) to TEXT
//     get PATH                  print the node at PATH ('/' between keys)
//     set PATH VALUE            set the node at PATH: numbers and true/false as
//                               such, anything else as text
//     delete PATH               remove the node at PATH and everything below it
//     list-scores               print every score record: user, player, score
//                               (the user as the game named it, record_keys.h)
//     send-message FROM BODY    send a push message to every installation
//     export                    print the whole tree as JSON
//     import FILE               replace the whole tree with FILE's JSON
//     top [N]                   the leaderboard's first N rows (10): rank,
//                               player, score, from the games service
//     init-server [GAME_ROLE OPERATOR_ROLE]
//                               on a PostgreSQL server: the schema and the
//                               game's and the operator's roles, for the
//                               realtime database and the games tables
//     add-player NAME [GAME_ROLE]
//                               a player's own login role in the game's
//                               group (password from KORVAN_PLAYER_PASSWORD)
//     verify [--korvan PATH] [--limit N] [--time-limit S]
//                               re-simulate the pending submitted runs and
//                               mark each verified or rejected
//                               (score_verification.h)
//
// The flags are read by the program (app/korvan-cloud), which resolves the
// data folder and the database address as the game does and hands them here.
// Keys and texts are printed with control characters, invalid UTF-8 and
// invisible direction marks escaped (print_safely).
struct OperatorToolSettings {
  std::filesystem::path data_folder;
  std::string database_url;                   // as the game reads it; empty: the embedded file
  std::string games_url = {};                 // as the game reads it; empty: the local games store
  std::filesystem::path korvan_program = {};  // the game's program, for verify
};

// The usage text, for --help and usage errors.
const char* operator_tool_usage();

// Runs one COMMAND (the arguments after the flags). Returns the process exit
// code: 0 done, 1 the database failed, 2 bad usage or a server that cannot be
// reached.
int run_operator_tool(const OperatorToolSettings& settings, const std::vector<std::string>& command,
                      std::ostream& out, std::ostream& err);

// `text` as a terminal may show it: backslash as "\\", control characters and
// bytes that are not UTF-8 as "\xNN", C1 controls and the invisible
// direction marks (U+200E/F, U+202A-E, U+2066-9) as "\uNNNN". With
// `slash_too`, '/' is written "\/" as a path's key is (get PATH reads it back).
std::string print_safely(std::string_view text, bool slash_too = false);

}  // namespace services::cloud
