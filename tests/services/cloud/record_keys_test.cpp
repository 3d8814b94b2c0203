#include "services/cloud/record_keys.h"

#include <gtest/gtest.h>

namespace services::cloud {
namespace {

TEST(RecordKeys, OperatorNodesAndTheRootAreNeverARecordsUserKey) {
  const struct {
    const char* user;
    const char* key;
  } cases[] = {{"Ann", "Ann"},
               {"", "~none"},
               {"n1", "~n1"},
               {"n2", "~n2"},
               {"n3", "~n3"},
               {"check", "~check"},
               {"messages", "~messages"},
               {"~none", "~~none"},
               {"~", "~~"},
               {"N1", "N1"},
               {"n1 ", "n1 "},
               {"a/b", "a/b"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    const std::string key = record_user_key(c.user);
    EXPECT_EQ(key, c.key);
    EXPECT_FALSE(is_operator_node(key));
    EXPECT_EQ(record_user_name(key), c.user) << "the rule reverses";
  }
}

}  // namespace
}  // namespace services::cloud
