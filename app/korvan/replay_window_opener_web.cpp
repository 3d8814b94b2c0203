#include <string>

#include "app/korvan/replay_session.h"
#include "app/korvan/replay_window_opener.h"
#include "engine/core/log.h"

namespace korvan {

// A page runs one copy of the game: the browser build names the replay in the
// log and does not open a second viewer (the file verifies and plays in the
// desktop game, docs/REPLAYS.md).
bool ReplayWindowOpener::open_replay(std::string_view score, std::string_view name) {
  const auto entry = find_replay(folder_, std::string(score), std::string(name));
  if (!entry) {
    engine::log_info("No replay of " + std::string(score) + " by " + std::string(name));
    return false;
  }
  engine::log_info("Replay of " + std::string(score) + " by " + std::string(name) + ": " +
                   (folder_ / entry->file).string() + " (the browser build shows no viewer)");
  return false;
}

}  // namespace korvan
