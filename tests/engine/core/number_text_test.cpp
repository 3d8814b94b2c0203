/*
 * Pins down the engine's text forms of numbers and the rounding behind the score label. Tables fix
 * the expected text or value for chosen inputs, including the refused ones, and longer loops write
 * a float, parse it again and compare. The tests do not depend on each other, but the locale one
 * changes state of the whole process and has to put it back before it ends.
 */
#include "engine/core/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "tests/support/skip.h"

namespace {

using engine::format_general;

// At most seven significant digits, without trailing zeros, and minus zero loses its sign.
// 12345678 keeps 1234568 and is filled up to 12345680. Small values stay in plain form down to
// 0.00001, while 1e-6 takes an exponent.
TEST(FormatGeneral, WritesTheGeneralForm) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.12f, "0.12"},
      {7.5f, "7.5"},
      {3.0f, "3"},
      {125.07f, "125.07"},
      {0.0f, "0"},
      {-0.0f, "0"},
      {12.5f, "12.5"},
      {1234567.0f, "1234567"},
      {20.2f, "20.2"},
      {12.34f, "12.34"},
      {100.0f, "100"},
      {-7.25f, "-7.25"},
      {0.1f, "0.1"},
      {1e-5f, "0.00001"},
      {0.000012345678f, "0.00001234568"},
      {1e7f, "10000000"},
      {12345678.0f, "12345680"},
      {1.23456789f, "1.234568"},
      {1e-6f, "1e-06"},
      {1.5e9f, "1.5e+09"},
      {16777216.0f, "16777220"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_general(c.value), c.text) << c.value;
}

TEST(FormatGeneral, ScoreTextsOfAWholeRunNeverShowAnExponentOrMoreThanSevenDigits) {
  // Every hundredth up to a very long run, as the score label writes them.
  for (int hundredths = 0; hundredths <= 2'000'000; hundredths += 7) {
    // Scores run from 0 to about 20000. The step of 7 shares no factor with 100, so every
    // two-digit ending still turns up.
    const float score = engine::round_hundredths_half_even(hundredths / 100.0f);
    const std::string text = format_general(score);
    ASSERT_EQ(text.find('e'), std::string::npos) << text;
    std::size_t digits = 0;
    for (char ch : text) digits += ch >= '0' && ch <= '9';
    // The zero before the point is not a significant digit, so a text starting with "0." may have
    // one more.
    ASSERT_LE(digits, 7u + (text.rfind("0.", 0) == 0 ? 1u : 0u)) << text;
    // Read back, it gives the score the label stands for (to 7 digits).
    const float back = *engine::parse_float(text);
    // Cutting to seven digits moves a value by at most 5e-7 of itself, which fits the tolerance.
    // For score 0 the tolerance is 0 and the match must be exact.
    ASSERT_NEAR(back, score, std::abs(score) * 1e-6f) << text;
  }
}

TEST(FormatGeneral, BufferFormNeedsNoMoreThanItsConstantAndRefusesASmallBuffer) {
  char buf[engine::kGeneralFloatChars];
  // The longest text here is not the largest number: -0.00001234568 takes 14 characters,
  // -3.402823e+38 takes 13.
  const float values[] = {
      -FLT_MAX, -FLT_MIN, -0.000012345678f, 125.07f, std::numeric_limits<float>::quiet_NaN(),
      -INFINITY};
  for (float v : values) {
    const std::size_t n = format_general(v, buf, sizeof buf);
    // A length of 0 means the buffer was refused.
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::string(buf, n), format_general(v));
  }
  // "125.07" has six characters. Five are refused, and six are enough because no terminating zero
  // is written.
  EXPECT_EQ(format_general(125.07f, buf, 5), 0u);
  EXPECT_EQ(format_general(125.07f, buf, 6), 6u);
}

TEST(NumberText, IgnoresTheProcessLocale) {
  // A comma-decimal locale must change nothing, where one is installed.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the string it returned.
  const std::string saved = previous ? previous : "C";
  // The second name is tried only if the first fails. A failed setlocale changes nothing, so the
  // skip has nothing to restore.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "fr_FR.UTF-8")) {
    KORVAN_SKIP_MISSING("no comma-decimal locale installed");
  }
  // EXPECT rather than ASSERT from here on: a failure must not leave the test before the locale is
  // restored.
  EXPECT_EQ(format_general(12.34f), "12.34");
  EXPECT_EQ(engine::format_shortest(0.1f), "0.1");
  EXPECT_EQ(engine::parse_float("12.34"), 12.34f);
  EXPECT_EQ(engine::parse_float("12,34"), std::nullopt);
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(FormatShortest, ReadsBackAsTheSameFloat) {
  EXPECT_EQ(engine::format_shortest(0.1f), "0.1");
  EXPECT_EQ(engine::format_shortest(12.34f), "12.34");
  EXPECT_EQ(engine::format_shortest(12.5f), "12.5");
  EXPECT_EQ(engine::format_shortest(0.0f), "0");
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::uint32_t> bits;
  // Random bit patterns reach all magnitudes and both signs. Infinities and NaN are passed over.
  for (int i = 0; i < 20000; ++i) {
    float f;
    const std::uint32_t b = bits(rng);
    std::memcpy(&f, &b, sizeof f);
    if (!std::isfinite(f)) continue;
    const auto back = engine::parse_float(engine::format_shortest(f));
    if (f != 0.0f && std::abs(f) < FLT_MIN) continue;  // subnormals may report range errors
    ASSERT_TRUE(back) << engine::format_shortest(f);
    // Comparing bits also tells -0 from 0, which == would not.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(*back), b) << engine::format_shortest(f);
  }
}

// The whole text must be a number, so a trailing space or a second point refuses it instead of
// ending it early. One leading plus is accepted, and a value too large for a float, such as 1e50,
// gives nullopt rather than infinity.
TEST(ParseFloat, ReadsDecimalsWithAPointOnly) {
  const struct {
    const char* text;
    std::optional<float> value;
  } cases[] = {
      {"12.34", 12.34f},
      {"0", 0.0f},
      {"-7.5", -7.5f},
      {"+3", 3.0f},
      {"125.07", 125.07f},
      {"1e-05", 1e-5f},
      {".5", 0.5f},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"12,34", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.2.3", std::nullopt},
      {"+-1", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"0x10", std::nullopt},
      {"1e50", std::nullopt},
      {"1,000", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(engine::parse_float(c.text), c.value) << '"' << c.text << '"';
}

// Both ends of the 32-bit range are read and one past the top is refused, not wrapped or clamped.
// A leading zero does not mean octal: "016" is 16.
TEST(ParseInt, ReadsPlainDecimalIntegers) {
  const struct {
    const char* text;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"0", 0},
      {"16", 16},
      {"-3", -3},
      {"+5", 5},
      {"016", 16},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"1.5", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"+-1", std::nullopt},
      {"1e3", std::nullopt},
      {"-", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(engine::parse_int32(c.text), c.value) << '"' << c.text << '"';

  EXPECT_EQ(engine::parse_int64("1234"), 1234);
  EXPECT_EQ(engine::parse_int64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(engine::parse_int64("9223372036854775808"), std::nullopt);
  EXPECT_EQ(engine::parse_int64("12.3"), std::nullopt);
}

// Values beyond the 32-bit range are clamped to its ends, and NaN gives 0.
TEST(Rounding, TiesGoToTheEvenNeighbour) {
  const struct {
    double v;
    std::int32_t r;
  } cases[] = {
      {0.5, 0},          {1.5, 2},           {2.5, 2},          {-0.5, 0},      {-1.5, -2},
      {-2.5, -2},        {120.6, 121},       {2.4999999, 2},    {2.5000001, 3}, {0.0, 0},
      {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {std::nan(""), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::round_half_even(c.v), c.r) << c.v;

  // 0.125 and 0.375 are exact in binary, so these are true ties: 12.5 hundredths go to 12 and 37.5
  // to 38.
  EXPECT_EQ(engine::round_hundredths_half_even(0.125f), 0.12f);
  EXPECT_EQ(engine::round_hundredths_half_even(0.375f), 0.38f);
  EXPECT_EQ(engine::round_hundredths_half_even(3.0f), 3.0f);
  EXPECT_EQ(engine::round_hundredths_half_even(12.3449f), 12.34f);
  EXPECT_EQ(format_general(engine::round_hundredths_half_even(0.125f)), "0.12");
}

}  // namespace
