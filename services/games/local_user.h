#pragma once

#include <optional>
#include <string>

namespace services::games {

// The local player's name: the configured one when given, else the operating
// system's user name (account database, then $USER, then $LOGNAME), and
// "Guest" when none of them says anything. Never empty.
std::string resolve_local_user_name(const std::optional<std::string>& configured);

}  // namespace services::games
