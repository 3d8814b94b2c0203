/*
 * Maps user names to the first key of a score record and back, with a leading "~" as the escape
 * that keeps the two directions reversible.
 */
#include "services/cloud/record_keys.h"

namespace services::cloud {

bool is_operator_node(std::string_view key) {
  return key == kNotification1Node || key == kNotification2Node || key == kNotification3Node ||
         key == kCheckNode || key == kMessagesNode;
}

std::string record_user_key(std::string_view user_name) {
  if (user_name.empty()) return std::string(kSignedOutUserKey);
  if (is_operator_node(user_name) || user_name.front() == '~') return "~" + std::string(user_name);
  return std::string(user_name);
}

std::string record_user_name(std::string_view key) {
  if (key == kSignedOutUserKey) return std::string();
  // Dropping one "~" undoes one escape: "~n1" gives "n1", "~~x" gives "~x".
  if (!key.empty() && key.front() == '~') return std::string(key.substr(1));
  return std::string(key);
}

}  // namespace services::cloud
