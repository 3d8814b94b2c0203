/*
 * Checks the text that Value::to_text() gives for strings, integers, floats and booleans.
 */
#include "services/cloud/value.h"

#include <gtest/gtest.h>

namespace services::cloud {
namespace {

TEST(Value, TextFormOfEachKind) {
  // Widened to double, 0.1f is about 0.10000000149, so the float32 rows would show stray digits if
  // printed at full double precision.
  const std::pair<Value, const char*> cases[] = {
      {Value::text("Double XP weekend"), "Double XP weekend"},
      {Value::text(""), ""},
      {Value::integer(42), "42"},
      {Value::integer(-7), "-7"},
      {Value::float64(42.0), "42"},
      {Value::float32(42.0f), "42"},
      {Value::float32(12.34f), "12.34"},
      {Value::float32(0.1f), "0.1"},
      {Value::float64(0.1), "0.1"},
      {Value::float32(-3.5f), "-3.5"},
      {Value::float64(1e300), "1e+300"},
      {Value::boolean(true), "true"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(value.to_text(), text);
}

}  // namespace
}  // namespace services::cloud
