#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "app/korvan/replay_session.h"
#include "app/korvan/replay_window_opener.h"
#include "engine/core/log.h"

extern char** environ;

namespace korvan {

bool ReplayWindowOpener::open_replay(std::string_view score, std::string_view name) {
  const auto entry = find_replay(folder_, std::string(score), std::string(name));
  if (!entry) {
    engine::log_info("No replay of " + std::string(score) + " by " + std::string(name));
    return false;
  }
  const std::string file = (folder_ / entry->file).string();
  engine::log_info("Replay of " + std::string(score) + " by " + std::string(name) + ": " + file);
  if (headless_) return true;
  const std::string exe = exe_.string();
  std::vector<char*> argv{const_cast<char*>(exe.c_str()), const_cast<char*>("--replay"),
                          const_cast<char*>(file.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  // The viewer lives on its own; a thread waits for it so that a closed
  // viewer leaves no zombie behind (one still open at the quit is the
  // system's to reap).
  std::thread([pid] {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace korvan
