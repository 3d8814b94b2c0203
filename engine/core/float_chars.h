#pragma once

#include <cstddef>
#include <system_error>

// Floating-point numbers to and from text, exactly and without the process
// locale, in our own code so every build writes the same texts (the browser
// build's C++ library has no floating-point to_chars/from_chars). The texts
// are those of the C++ standard's to_chars and from_chars:
//   - write_shortest: the fewest digits that read back as the same value (the
//     closest of them to it), in plain or exponent form, whichever is shorter
//     (plain on a tie): "0.1", "1e+10", "123456.79", "-0", "inf", "nan";
//   - write_scientific: "d.ddde+XX" with `precision` digits after the point,
//     correctly rounded, ties to even;
//   - read_float: an optional '-', digits with an optional point, an optional
//     exponent; "inf", "infinity", "nan", "nan(chars)" in any case. No '+',
//     no spaces. The nearest value, ties to even; a value beyond the type's
//     range, or one that is not zero but rounds to zero, is
//     result_out_of_range and leaves `out` as it was.
namespace engine {

// Room for any text write_shortest or write_scientific (precision <= 17)
// writes of a float or a double.
inline constexpr std::size_t kFloatCharsMax = 32;

struct FloatReadResult {
  const char* ptr;
  std::errc ec;
};

// Each writes no terminator and returns the end of what it wrote; `out` must
// hold kFloatCharsMax chars.
char* write_shortest(char* out, float v);
char* write_shortest(char* out, double v);
char* write_scientific(char* out, float v, int precision);
char* write_scientific(char* out, double v, int precision);

FloatReadResult read_float(const char* first, const char* last, float& out);
FloatReadResult read_float(const char* first, const char* last, double& out);

}  // namespace engine
