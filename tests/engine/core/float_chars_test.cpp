/*
 * Runs the engine's number writers and reader side by side with std::to_chars and std::from_chars
 * and fails on any difference in text, stopping point, error code or value. A write check starts
 * from a bit pattern, turns it into a value, compares the texts of both writers, then hands our
 * text to the read check. The read check is also fed hand-picked and random texts directly. The
 * random seeds are fixed, so a failing run can be repeated.
 */
#include "engine/core/float_chars.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

// Our own conversions must give the texts and values of the desktop's C++
// library, which the stored files (highscores, preferences, cloud values)
// were written with. Compared over every kind of value: random bit patterns
// (all exponents, subnormals), round numbers, and the edges of each range.
namespace {

template <typename T, typename Bits>
T from_bits(Bits b) {
  T v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

template <typename T>
std::string std_shortest(T v) {
  char buf[64];
  // to_chars writes no terminating zero, so the string is cut at the end pointer it returns.
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
template <typename T>
std::string our_shortest(T v) {
  char buf[engine::kFloatCharsMax];
  return std::string(buf, engine::write_shortest(buf, v));
}
template <typename T>
std::string std_scientific(T v, int p) {
  char buf[64];
  return std::string(buf,
                     std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, p).ptr);
}
template <typename T>
std::string our_scientific(T v, int p) {
  char buf[engine::kFloatCharsMax];
  return std::string(buf, engine::write_scientific(buf, v, p));
}

// The unsigned integer as wide as T, since std::bit_cast refuses types of different sizes.
template <typename T>
using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;

template <typename T>
void expect_same_read(const std::string& text) {
  // Both start at -7, which from_chars leaves alone when it reports an error, so our reader must
  // leave its output untouched there too.
  T theirs = T(-7), ours = T(-7);
  const auto a = std::from_chars(text.data(), text.data() + text.size(), theirs);
  const auto b = engine::read_float(text.data(), text.data() + text.size(), ours);
  // A failed ASSERT leaves this helper but not the calling test, whose loop goes on with the next
  // value.
  ASSERT_EQ(a.ec, b.ec) << text;
  // The stopping point counts as well: "1.5e+3x" ends after 6 characters, and "1e+" after 1,
  // because an exponent without digits is not part of the number.
  ASSERT_EQ(a.ptr - text.data(), b.ptr - text.data()) << text;
  // A NaN has many bit patterns, so just its being NaN and its sign are compared.
  if (std::isnan(theirs)) {
    ASSERT_TRUE(std::isnan(ours)) << text;
    ASSERT_EQ(std::signbit(theirs), std::signbit(ours)) << text;
  } else {
    // Bit for bit: -0 and 0 differ here.
    ASSERT_EQ(std::bit_cast<Bits<T>>(theirs), std::bit_cast<Bits<T>>(ours)) << text << " " << ours;
  }
}

template <typename T, typename Bits>
void compare_writes(Bits bits) {
  const T v = from_bits<T>(bits);
  ASSERT_EQ(our_shortest(v), std_shortest(v)) << bits;
  // Few digits force roundings: with p = 0, 2.5 lies exactly between 2e+00 and 3e+00, and so does
  // 0.125 with p = 1 between 1.2e-01 and 1.3e-01. Our choice must match the library's.
  for (int p : {0, 1, 6, 8}) ASSERT_EQ(our_scientific(v, p), std_scientific(v, p)) << bits;
  // What we write reads back exactly, as the library's reader sees it.
  expect_same_read<T>(our_shortest(v));
}

// Both zeros, the largest float, the smallest normal one (1.17549435e-38), the smallest subnormal
// (1.4e-45), the infinities and NaN, with plain decimals and powers of ten among them.
std::vector<float> edge_floats() {
  const float m = std::numeric_limits<float>::max();
  return {0.0f,
          -0.0f,
          1.0f,
          0.1f,
          0.3f,
          1e-5f,
          1e-4f,
          123456792.0f,
          1e10f,
          1e9f,
          16777216.0f,
          m,
          -m,
          1e38f,
          3.4e38f,
          1.17549435e-38f,
          1e-45f,
          1.4e-45f,
          2.5f,
          8.125f,
          0.125f,
          99999.99f,
          1e7f,
          9999999.0f,
          1e8f,
          12.34f,
          std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity(),
          std::numeric_limits<float>::quiet_NaN()};
}

TEST(FloatChars, WritesFloatsAsTheLibraryDoes) {
  for (float v : edge_floats()) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    compare_writes<float>(b);
  }
  std::mt19937 rng(20270103);
  for (int i = 0; i < 60000; ++i) compare_writes<float>(static_cast<std::uint32_t>(rng()));
  // Whole numbers and short decimals, the game's everyday values.
  for (int i = 0; i < 20000; ++i) {
    compare_writes<float>(std::bit_cast<std::uint32_t>(static_cast<float>(i)));
    compare_writes<float>(std::bit_cast<std::uint32_t>(static_cast<float>(i) / 100.0f));
  }
}

TEST(FloatChars, WritesDoublesAsTheLibraryDoes) {
  const double m = std::numeric_limits<double>::max();
  // 5e-324 is the smallest subnormal double and 2.2250738585072014e-308 the smallest normal one.
  // 9007199254740993 is 2^53 + 1, which no double holds, so the value tested is 9007199254740992.
  for (double v : {0.0, -0.0, 1.0, 0.1, 1e22, 1e23, 1e15, 123456789012.0, m, -m, 5e-324,
                   2.2250738585072014e-308, 1e300, 0.3, 9007199254740993.0, 1e-7}) {
    compare_writes<double>(std::bit_cast<std::uint64_t>(v));
  }
  std::mt19937_64 rng(20270103);
  for (int i = 0; i < 8000; ++i) compare_writes<double>(static_cast<std::uint64_t>(rng()));
  for (int i = 0; i < 5000; ++i) {
    compare_writes<double>(std::bit_cast<std::uint64_t>(static_cast<double>(i) * 1.5));
  }
}

TEST(FloatChars, ReadsTextsAsTheLibraryDoes) {
  // Malformed and half-valid texts stand beside range edges. For example, 7e-46 and 7.1e-46 lie
  // either side of half the smallest subnormal float, and 1.7976931348623158e308 still rounds to
  // the largest double while ...159e308 overflows.
  const char* const texts[] = {
      "0",
      "-0",
      "1",
      "0.1",
      ".5",
      "5.",
      ".",
      "-",
      "",
      "+1",
      " 1",
      "1e",
      "1e+",
      "1e-5",
      "1E5",
      "1.5e+3x",
      "inf",
      "-INF",
      "infinity",
      "infinit",
      "nan",
      "-nan",
      "nan(abc_1)",
      "nan(",
      "nan(a b)",
      "1e-50",
      "1e50",
      "1e-400",
      "1e400",
      "3.4028235e38",
      "3.4028236e38",
      "3.40282357e38",
      "3.4028235677973366e38",
      "1.4e-45",
      "7e-46",
      "7.1e-46",
      "1e-46",
      "2.4703282292062327e-324",
      "2.4703282292062328e-324",
      "1.7976931348623158e308",
      "1.7976931348623159e308",
      "0e999999999",
      "1e999999999",
      "1e-999999999",
      "00000000000000000000000000000001.5",
      "0.000000000000000000000000000000000000000001",
      "123456789012345678901234567890",
      "8.125",
      "0.125",
      "2.5",
      "12.34",
      // Halfway between two floats, and a hair either side.
      "16777217",
      "16777217.000000000000000000001",
      "16777216.999999999999999999999",
      "9007199254740993",
      "9007199254740993.0000000000000000000000000001",
  };
  // A text on the edge for one type is often ordinary for the other: 16777217 (2^24 + 1) is a tie
  // for float but exact for double.
  for (const char* t : texts) {
    expect_same_read<float>(t);
    expect_same_read<double>(t);
  }
  // Long texts: more digits than are kept decide a rounding only by being
  // there.
  expect_same_read<double>("9007199254740993" + std::string(900, '0') + "1e-900");
  // The exponent cancels the 900 zeros, leaving exactly 2^53 + 1, a tie between two doubles.
  expect_same_read<double>("9007199254740993" + std::string(900, '0') + "e-900");
  // The 1 stands at the 1201st decimal, so the value is 0.1. A reader that judged the exponent
  // before counting the leading zeros would report an overflow.
  expect_same_read<float>("0." + std::string(1200, '0') + "1e1200");
  // Random digit strings around every magnitude.
  std::mt19937 rng(7);
  // Up to 25 digits, more than a double can hold, with exponents from -350 to 349, past both ends
  // of either type's range.
  for (int i = 0; i < 10000; ++i) {
    std::string t;
    const int digits = 1 + static_cast<int>(rng() % 25);
    for (int d = 0; d < digits; ++d) t.push_back(static_cast<char>('0' + rng() % 10));
    // The position is below the length, so the point may come first but not last.
    if (rng() % 2) t.insert(rng() % t.size(), ".");
    t += "e" + std::to_string(static_cast<int>(rng() % 700) - 350);
    expect_same_read<float>(t);
    expect_same_read<double>(t);
  }
}

}  // namespace
