/*
 * Finds a name for the player by asking one source after another and returning the first that is
 * not empty.
 */
#include "services/games/local_user.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace services::games {

namespace {

std::string account_name() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user id without an entry gives 0 with a null `found`, so both are tested. pw_name points
  // into `buffer` and is copied out here.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_name)
    return found->pw_name;
  return {};
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string resolve_local_user_name(const std::optional<std::string>& configured) {
  if (configured && !configured->empty()) return *configured;
  for (auto candidate : {account_name(), environment("USER"), environment("LOGNAME")})
    if (!candidate.empty()) return candidate;
  return "Guest";
}

}  // namespace services::games
