/*
 * Lays out floats as text, reads numbers back and rounds ties to even. format_general takes
 * correctly rounded digits from write_scientific, rearranges them in a local buffer and hands that
 * to put, which copies it only if it fits. The parsers strip one plus sign through without_plus,
 * then succeed only when the conversion used up the whole text. Both rounding functions rest on
 * nearest_even.
 */
#include "engine/core/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "engine/core/float_chars.h"

namespace engine {
namespace {

// Nearest integer as a double, ties to even, whatever the FPU rounding mode.
double nearest_even(double v) {
  // floor goes down for negatives too, so the fraction is never negative: -2.5 gives below -3 and
  // fraction 0.5, and the odd -3 then moves up to -2.
  const double below = std::floor(v);
  const double fraction = v - below;  // exact for every finite double
  if (fraction < 0.5) return below;
  if (fraction > 0.5) return below + 1.0;
  return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

std::size_t put(char* out, std::size_t cap, const char* text, std::size_t n) {
  // All or nothing: a text that does not fit leaves the output untouched.
  if (n > cap) return 0;
  std::memcpy(out, text, n);
  return n;
}

std::size_t put(char* out, std::size_t cap, const char* text) {
  return put(out, cap, text, std::strlen(text));
}

// from_chars takes no leading '+'; we do, once, and only before a digit or point.
std::string_view without_plus(std::string_view text, bool& bad) {
  bad = false;
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // A second sign has to be caught here, since from_chars itself accepts a minus and "+-5" would
    // otherwise read as -5.
    bad = text.empty() || text.front() == '-' || text.front() == '+';
  }
  return text;
}

template <typename Int>
std::optional<Int> parse_integer(std::string_view text) {
  bool bad = false;
  text = without_plus(text, bad);
  if (bad || text.empty()) return std::nullopt;
  Int value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  // The error code catches overflow, such as 2147483648 for an int32, and the end check catches
  // trailing characters, as in "12a".
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::size_t format_general(float v, char* out, std::size_t cap) {
  if (std::isnan(v)) return put(out, cap, "nan");
  if (std::isinf(v)) return put(out, cap, v < 0 ? "-inf" : "inf");
  if (v == 0.0f) return put(out, cap, "0");  // also turns -0 into "0"

  // Seven significant digits, correctly rounded: "-d.dddddde+XX".
  char sci[kFloatCharsMax];
  const char* p = sci;
  const char* const sci_end = write_scientific(sci, v, 6);
  const bool negative = *p == '-';
  if (negative) ++p;

  // One digit before the point and six after it make seven at most.
  char digits[8];
  int count = 0;
  digits[count++] = *p++;
  if (*p == '.') {
    ++p;
    while (p < sci_end && *p != 'e') digits[count++] = *p++;
  }
  const char* const exponent_text = p + 1;  // after 'e': sign and digits
  const char* exponent_digits = exponent_text;
  // from_chars reads a minus but not a plus. exponent_text keeps its sign, because the exponent
  // form prints it.
  if (*exponent_digits == '+') ++exponent_digits;
  int exponent = 0;
  std::from_chars(exponent_digits, sci_end, exponent);
  while (count > 1 && digits[count - 1] == '0') --count;

  char buf[kGeneralFloatChars];
  std::size_t n = 0;
  if (negative) buf[n++] = '-';
  if (exponent < -5 || exponent > 7) {
    buf[n++] = digits[0];
    if (count > 1) {
      buf[n++] = '.';
      for (int i = 1; i < count; ++i) buf[n++] = digits[i];
    }
    buf[n++] = 'e';
    for (const char* e = exponent_text; e < sci_end; ++e) buf[n++] = *e;
  } else if (exponent >= 0) {
    // Zeros fill the places up to the point: 1e7f has the single digit 1 and exponent 7, giving
    // "10000000". With 1234.5f, exponent 3 puts four digits before the point and leaves the 5 for
    // after it.
    for (int i = 0; i <= exponent; ++i) buf[n++] = i < count ? digits[i] : '0';
    if (count > exponent + 1) {
      buf[n++] = '.';
      for (int i = exponent + 1; i < count; ++i) buf[n++] = digits[i];
    }
  } else {
    buf[n++] = '0';
    buf[n++] = '.';
    // 0.00125f has digits 125 and exponent -3, so two zeros go between the point and the digits.
    for (int i = 0; i < -exponent - 1; ++i) buf[n++] = '0';
    for (int i = 0; i < count; ++i) buf[n++] = digits[i];
  }
  return put(out, cap, buf, n);
}

std::string format_general(float v) {
  char buf[kGeneralFloatChars];
  // The returned length bounds the string, as the buffer has no terminator.
  return std::string(buf, format_general(v, buf, sizeof buf));
}

std::string format_shortest(float v) {
  char buf[kFloatCharsMax];
  return std::string(buf, write_shortest(buf, v));
}

std::optional<float> parse_float(std::string_view text) {
  bool bad = false;
  text = without_plus(text, bad);
  if (bad || text.empty()) return std::nullopt;
  float value = 0.0f;
  const auto [end, ec] = read_float(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int32_t> parse_int32(std::string_view text) {
  return parse_integer<std::int32_t>(text);
}

std::optional<std::int64_t> parse_int64(std::string_view text) {
  return parse_integer<std::int64_t>(text);
}

std::int32_t round_half_even(double v) {
  if (std::isnan(v)) return 0;
  const double r = nearest_even(v);
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  // Clamping comes before the cast, because converting an out-of-range double to an integer is
  // undefined. Both limits are exact as doubles, and infinities end up here as well.
  if (r <= lo) return std::numeric_limits<std::int32_t>::min();
  if (r >= hi) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

float round_hundredths_half_even(float t) {
  const float scaled = t * 100.0f;
  // Infinity and NaN skip the rounding and come out as they are.
  if (!std::isfinite(scaled)) return scaled / 100.0f;
  return static_cast<float>(nearest_even(scaled)) / 100.0f;
}

}  // namespace engine
