#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace korvan_test {

// True under scripts/test.sh (KORVAN_TEST_STRICT=1), which installs every
// package, font, locale and server the tests use: there no test may skip for
// want of one.
inline bool strict() {
  const char* v = std::getenv("KORVAN_TEST_STRICT");
  return v && std::string_view(v) == "1";
}

}  // namespace korvan_test

// Skips a test that needs something scripts/install-deps.sh provides (a
// package, a locale, the PostgreSQL server) when it is missing; under
// scripts/test.sh the skip is a failure instead.
// Give it braces of its own after an `if`.
#define KORVAN_SKIP_MISSING(why)                                                     \
  if (korvan_test::strict())                                                         \
    FAIL() << (why) << " (scripts/install-deps.sh test provides it; every test runs" \
           << " under scripts/test.sh)";                                             \
  else                                                                               \
    GTEST_SKIP() << (why)
