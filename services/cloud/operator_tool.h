#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace services::cloud {

// korvan-cloud: the operator's tool for the game's cloud database.
//
//   korvan-cloud [--data-dir DIR] [--database-url URL] COMMAND ...
//     set-notification N TEXT   set notification N (1, 2 or 3) to TEXT
//     get PATH                  print the node at PATH ('/' between keys)
//     list-scores               print every score record: user, player, score
//     send-message FROM BODY    send a push message to every installation
//
// The data folder defaults to $XDG_DATA_HOME/korvan (~/.local/share/korvan);
// the database address to $KORVAN_DATABASE_URL, else the embedded file there.
// Returns the process exit code: 0 done, 1 the database failed, 2 bad usage.
int run_operator_tool(int argc, char** argv);
int run_operator_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace services::cloud
