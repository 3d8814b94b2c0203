#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Numbers that live in texts: the score label, the power-up counters, the
// highscore JSON. They are written and read with a point as separator and
// never through the process locale, so a phone set to German or French reads
// back exactly what it wrote.
namespace engine {

// Room for any text format_general writes (sign, digits, point, exponent).
inline constexpr std::size_t kGeneralFloatChars = 24;

// The general numeric form of a 32-bit float: at most 7 significant digits, no
// trailing zeros, no trailing point, "-0" written as "0". Plain decimal
// notation while the decimal exponent lies in [-5, 7] (1e-5 up to just under
// 1e8); beyond that an exponent form such as "1.234568e+08". Non-finite values
// are written "inf", "-inf" and "nan".
std::string format_general(float v);

// The same text written into `out` without allocating (labels are rewritten
// every physics step). Writes no terminator; returns the number of chars
// written, or 0 when `cap` is too small (kGeneralFloatChars is always enough).
std::size_t format_general(float v, char* out, std::size_t cap);

// The shortest text that reads back as the same float; for JSON.
std::string format_shortest(float v);

// Strict readers: the whole text must be the number. An optional leading '+'
// or '-' is accepted; spaces anywhere, thousands separators and a comma as
// decimal separator are rejected. Floats may carry an exponent ("1e-05");
// a value outside the float range gives nullopt.
std::optional<float> parse_float(std::string_view text);
std::optional<std::int32_t> parse_int32(std::string_view text);
std::optional<std::int64_t> parse_int64(std::string_view text);

// Nearest integer, a tie going to the even neighbour (2.5 -> 2, 3.5 -> 4).
// Independent of the floating-point rounding mode. Values beyond the int32
// range clamp to its ends; NaN gives 0.
std::int32_t round_half_even(double v);

// The score's rounding: t * 100 as a float, nearest integer with ties to even,
// divided by 100 as a float (0.125f -> 0.12f, 0.375f -> 0.38f).
float round_hundredths_half_even(float t);

}  // namespace engine
