// Numbers stored as text: the strict readers accept exactly the plain forms,
// and every float written reads back as the same float.
#include "engine/core/number_text.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"

namespace {

bool same_bits(float a, float b) {
  return std::memcmp(&a, &b, sizeof(float)) == 0;
}

// What parse_int32/parse_int64 must agree with: an optional sign, then only
// decimal digits.
bool plain_integer(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  if (s.empty()) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

void check_float(float v) {
  const std::string shortest = engine::format_shortest(v);
  if (std::isfinite(v)) {
    const auto back = engine::parse_float(shortest);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(same_bits(*back, v) || (v == 0.0f && *back == 0.0f));
  }
  char buffer[engine::kGeneralFloatChars];
  const std::size_t n = engine::format_general(v, buffer, sizeof buffer);
  FUZZ_CHECK(n > 0);
  FUZZ_CHECK(std::string(buffer, n) == engine::format_general(v));
  if (std::isfinite(v)) {
    // Seven significant digits read back within a float's rounding of them.
    const auto general = engine::parse_float(std::string(buffer, n));
    FUZZ_CHECK(general.has_value());
    FUZZ_CHECK(std::fabs(*general - v) <= std::fabs(v) * 1e-6f);
  }
  const float hundredths = engine::round_hundredths_half_even(v);
  // Within half a hundredth, plus the rounding of t * 100 and of the division.
  if (std::isfinite(v) && std::fabs(v) < 1e6f)
    FUZZ_CHECK(std::fabs(hundredths - v) <= 0.0051f + std::fabs(v) * 3e-7f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto i32 = engine::parse_int32(text);
  const auto i64 = engine::parse_int64(text);
  if (i32) {
    FUZZ_CHECK(plain_integer(text));
    FUZZ_CHECK(i64 && *i64 == *i32);
    FUZZ_CHECK(engine::parse_int32(std::to_string(*i32)) == i32);
  } else if (i64) {
    FUZZ_CHECK(*i64 < INT32_MIN || *i64 > INT32_MAX);
  }
  if (i64) FUZZ_CHECK(plain_integer(text));
  if (plain_integer(text) && text.size() <= 9) FUZZ_CHECK(i32.has_value());

  if (const auto f = engine::parse_float(text)) {
    FUZZ_CHECK(std::isfinite(*f) || text.find_first_of("iInN") != std::string_view::npos);
    FUZZ_CHECK(text.find(' ') == std::string_view::npos);
    FUZZ_CHECK(text.find(',') == std::string_view::npos);
    check_float(*f);
  }

  // The raw bytes as a float and as a double, whatever they hold.
  if (size >= sizeof(float)) {
    float v;
    std::memcpy(&v, data, sizeof v);
    check_float(v);
  }
  if (size >= sizeof(double)) {
    double d;
    std::memcpy(&d, data, sizeof d);
    const std::int32_t r = engine::round_half_even(d);
    if (std::isfinite(d) && std::fabs(d) < 1e9) FUZZ_CHECK(std::fabs(r - d) <= 0.5);
  }
  return 0;
}
