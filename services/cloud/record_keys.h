#pragma once

#include <string>
#include <string_view>

namespace services::cloud {

// The operator's nodes at the root of the database. The game reads them and
// never writes them.
inline constexpr std::string_view kNotification1Node = "n1";
inline constexpr std::string_view kNotification2Node = "n2";
inline constexpr std::string_view kNotification3Node = "n3";
inline constexpr std::string_view kCheckNode = "check";
inline constexpr std::string_view kMessagesNode = "messages";

// True for a root key that belongs to the operator ("n1", "n2", "n3",
// "check", "messages").
bool is_operator_node(std::string_view key);

// The first key of a score record, from the games service's user name. Every
// backend and korvan-cloud use this one rule, so a record never lands on an
// operator's node:
//   ""                                  -> "~none" (a player not signed in)
//   an operator's node name ("n1", ...) -> "~" + name ("~n1")
//   a name that starts with "~"         -> "~" + name ("~x" -> "~~x")
//   any other name                      -> the name itself, verbatim
// The rule is one-to-one; record_user_name reverses it.
inline constexpr std::string_view kSignedOutUserKey = "~none";
std::string record_user_key(std::string_view user_name);
std::string record_user_name(std::string_view key);

}  // namespace services::cloud
