/*
 * Converts float and double values to decimal text and back with exact integer arithmetic, so no
 * digit depends on floating-point rounding. Writing splits a value into m * 2^e, expands that into
 * all its decimal digits in a Decimal, rounds the digits and lays them out as text. Reading
 * gathers digits into a Decimal, scales or divides big integers to get the leading bits plus a
 * flag for anything left over, and rounds once to the nearest value. The two directions meet in
 * the shortest writer, which accepts a candidate only when the reader's own conversion gives the
 * starting value back.
 */
#include "engine/core/float_chars.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Exact conversions through a small fixed-size big integer: a float or double
// is m * 2^e, whose decimal expansion is finite, and a decimal text is D *
// 10^E, which is compared with binary values exactly. Nothing allocates (the
// score label is written every physics step).
namespace engine {
namespace {

// An unsigned integer of up to kLimbs 32-bit limbs, lowest limb first. 5120
// bits hold every product below: a double's exact decimal digits (under 2,600
// bits) and a text's 800 kept digits against 10^1130.
class Big {
 public:
  static constexpr int kLimbs = 160;

  // Splits v into at most two limbs. Zero leaves n_ at 0, which is the only form of zero the other
  // methods recognise.
  void set(std::uint64_t v) {
    n_ = 0;
    while (v != 0) {
      limb_[n_++] = static_cast<std::uint32_t>(v);
      v >>= 32;
    }
  }
  bool is_zero() const { return n_ == 0; }

  // The widest step, (2^32 - 1)^2 plus a 32-bit carry, still fits 64 bits. Multiplying by 0 has to
  // reset n_, or the number would keep zero limbs on top and compare and bit_length would misjudge
  // it.
  void mul_small(std::uint32_t m) {
    std::uint64_t carry = 0;
    for (int i = 0; i < n_; ++i) {
      const std::uint64_t t = static_cast<std::uint64_t>(limb_[i]) * m + carry;
      limb_[i] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) limb_[n_++] = static_cast<std::uint32_t>(carry);
    if (m == 0) n_ = 0;
  }
  // Also works on zero: the loop is skipped and `a` becomes the first limb. The digit loop in
  // to_binary starts from that case.
  void add_small(std::uint32_t a) {
    std::uint64_t carry = a;
    for (int i = 0; carry != 0 && i < n_; ++i) {
      const std::uint64_t t = limb_[i] + carry;
      limb_[i] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) limb_[n_++] = static_cast<std::uint32_t>(carry);
  }
  // this *= base^exp, for base 5 or 10.
  void mul_pow(std::uint32_t base, int exp) {
    // These are the largest powers of 5 and of 10 that fit one limb, so a large exponent costs few
    // passes. The remaining factor is a smaller power and fits too.
    const std::uint32_t big_step = base == 5 ? 1220703125u : 1000000000u;  // 5^13, 10^9
    const int step = base == 5 ? 13 : 9;
    for (; exp >= step; exp -= step) mul_small(big_step);
    std::uint32_t rest = 1;
    for (; exp > 0; --exp) rest *= base;
    mul_small(rest);
  }
  // Shifts within limbs first, then moves whole limbs. b == 0 skips the first part because v >> 32
  // on a 32-bit value is undefined. The move runs from the top down so that no limb is overwritten
  // before it is copied.
  void shift_left(int bits) {
    if (n_ == 0 || bits == 0) return;
    const int limbs = bits / 32;
    const int b = bits % 32;
    if (b != 0) {
      std::uint32_t carry = 0;
      for (int i = 0; i < n_; ++i) {
        const std::uint32_t v = limb_[i];
        limb_[i] = (v << b) | carry;
        carry = v >> (32 - b);
      }
      if (carry != 0) limb_[n_++] = carry;
    }
    if (limbs != 0) {
      for (int i = n_ - 1; i >= 0; --i) limb_[i + limbs] = limb_[i];
      for (int i = 0; i < limbs; ++i) limb_[i] = 0;
      n_ += limbs;
    }
  }
  void shift_right_one() {
    for (int i = 0; i < n_; ++i) {
      limb_[i] = (limb_[i] >> 1) | (i + 1 < n_ ? limb_[i + 1] << 31 : 0u);
    }
    trim();
  }
  // this -= o, where o <= this.
  void subtract(const Big& o) {
    std::int64_t borrow = 0;
    for (int i = 0; i < n_; ++i) {
      std::int64_t t = static_cast<std::int64_t>(limb_[i]) - borrow - (i < o.n_ ? o.limb_[i] : 0);
      borrow = t < 0 ? 1 : 0;
      if (t < 0) t += static_cast<std::int64_t>(1) << 32;
      limb_[i] = static_cast<std::uint32_t>(t);
    }
    trim();
  }
  // this /= d; returns the remainder.
  std::uint32_t div_small(std::uint32_t d) {
    // Long division from the top limb. rem stays below d, so each partial quotient fits 32 bits.
    std::uint64_t rem = 0;
    for (int i = n_ - 1; i >= 0; --i) {
      const std::uint64_t cur = (rem << 32) | limb_[i];
      limb_[i] = static_cast<std::uint32_t>(cur / d);
      rem = cur % d;
    }
    trim();
    return static_cast<std::uint32_t>(rem);
  }
  int bit_length() const {
    if (n_ == 0) return 0;
    int bits = (n_ - 1) * 32;
    for (std::uint32_t top = limb_[n_ - 1]; top != 0; top >>= 1) ++bits;
    return bits;
  }
  bool bit(int i) const {
    const int l = i / 32;
    return l < n_ && ((limb_[l] >> (i % 32)) & 1u) != 0;
  }
  // Bits [from, from + count) as a number (count <= 64).
  std::uint64_t bits(int from, int count) const {
    // Positions above the top limb read as 0, so the range may reach past the number's end.
    std::uint64_t v = 0;
    for (int i = count - 1; i >= 0; --i) v = (v << 1) | (bit(from + i) ? 1u : 0u);
    return v;
  }
  // Whether any of the bits below `end` is set.
  bool any_below(int end) const {
    for (int l = 0; l < n_ && l * 32 < end; ++l) {
      const int span = end - l * 32;
      const std::uint32_t mask = span >= 32 ? 0xffffffffu : ((1u << span) - 1u);
      if ((limb_[l] & mask) != 0) return true;
    }
    return false;
  }
  friend int compare(const Big& a, const Big& b) {
    // Comparing limb counts first is right only because the top limb is never zero; subtract,
    // shift_right_one and div_small call trim to keep that true.
    if (a.n_ != b.n_) return a.n_ < b.n_ ? -1 : 1;
    for (int i = a.n_ - 1; i >= 0; --i) {
      if (a.limb_[i] != b.limb_[i]) return a.limb_[i] < b.limb_[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  void trim() {
    while (n_ > 0 && limb_[n_ - 1] == 0) --n_;
  }
  // Only the limbs below n_ belong to the number; what lies above them may be left from earlier
  // values.
  std::uint32_t limb_[kLimbs] = {};
  int n_ = 0;
};

// Declared without a body, so the conversions compile only for the two types specialised below.
template <typename T>
struct Traits;
template <>
struct Traits<float> {
  using Bits = std::uint32_t;
  static constexpr int kMantissa = 24;     // with the hidden bit
  static constexpr int kMinLsb = -149;     // the smallest subnormal is 2^-149
  static constexpr int kMaxTop = 127;      // the largest value is below 2^128
  static constexpr int kMaxDigits = 9;     // enough digits for any float
  static constexpr int kTooBig10 = 40;     // 10^39 > FLT_MAX
  static constexpr int kTooSmall10 = -47;  // below 10^-47 rounds to zero
};
template <>
struct Traits<double> {
  using Bits = std::uint64_t;
  static constexpr int kMantissa = 53;
  static constexpr int kMinLsb = -1074;
  static constexpr int kMaxTop = 1023;
  static constexpr int kMaxDigits = 17;
  // The cutoffs leave a margin on both sides: DBL_MAX is about 1.8e308 and half the smallest
  // subnormal about 2.5e-324. Values near either limit go through the exact path, which decides
  // them.
  static constexpr int kTooBig10 = 310;
  static constexpr int kTooSmall10 = -326;
};

// Significant digits kept of a text; more only decide a rounding through
// whether any of them is not zero, which one more '1' digit stands for.
constexpr int kKeptDigits = 800;

// The integer of the decimal digits d[0..n) times 10^exp10. No leading zeros;
// n == 0 is zero.
struct Decimal {
  // Two places more than the kept digits: read may append one sticky digit after the 800th.
  char d[kKeptDigits + 2];
  int n = 0;
  int exp10 = 0;
};

// Underflow means a non-zero value that rounds to zero; a subnormal result is Ok. The output is
// written only on Ok.
enum class Conversion { Ok, Overflow, Underflow };

// The nearest T to q * 2^e2 (plus a little more when `sticky`), ties to even.
template <typename T>
Conversion round_binary(std::uint64_t q, bool sticky, int e2, T& out) {
  using Tr = Traits<T>;
  int length = 0;
  for (std::uint64_t v = q; v != 0; v >>= 1) ++length;
  // The exponent of the result's lowest bit if the mantissa is full. Clamping it to kMinLsb leaves
  // fewer mantissa bits, which is how subnormals get their coarser rounding in the same single
  // step.
  int lsb = e2 + length - Tr::kMantissa;
  if (lsb < Tr::kMinLsb) lsb = Tr::kMinLsb;
  const int shift = lsb - e2;
  std::uint64_t m = 0;
  if (shift <= 0) {
    m = q << -shift;
  } else if (shift > 64) {
    m = 0;  // far below half of the smallest step
  } else {
    // Shifting a 64-bit value by 64 is undefined, so that case is spelled out: all of q is
    // remainder and m starts at 0. On an exact half, sticky means the true value lies above it and
    // rounds up; otherwise an odd m goes up to the even neighbour.
    const std::uint64_t rest = shift == 64 ? q : q & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    m = shift == 64 ? 0 : q >> shift;
    if (rest > half || (rest == half && (sticky || (m & 1u) != 0))) ++m;
  }
  if (m == 0) return Conversion::Underflow;
  // Rounding up can carry into one bit too many: for float, 0xFFFFFF becomes 2^24, which is stored
  // as 2^23 with lsb one higher. The overflow test must come after this, since the carry alone can
  // push a value past the range.
  if (m >> Tr::kMantissa != 0) {
    m >>= 1;
    ++lsb;
  }
  if (lsb + Tr::kMantissa - 1 > Tr::kMaxTop) return Conversion::Overflow;
  out = std::ldexp(static_cast<T>(m), lsb);
  return Conversion::Ok;
}

// The nearest T to a decimal of at most kKeptDigits + 1 digits.
template <typename T>
Conversion to_binary(const Decimal& dec, T& out) {
  using Tr = Traits<T>;
  if (dec.n == 0) {
    out = 0;
    return Conversion::Ok;
  }
  const int magnitude = dec.n + dec.exp10;  // the value is below 10^magnitude
  // These early exits also bound the big integers. With at most 801 digits and a magnitude of at
  // least -326, the divisor below is at most 10^1127, about 3,744 bits.
  if (magnitude > Tr::kTooBig10) return Conversion::Overflow;
  if (magnitude < Tr::kTooSmall10) return Conversion::Underflow;
  Big d;
  d.set(0);
  // Takes up to nine digits per pass, since both the chunk and 10^9 fit a limb. Twelve digits go
  // in as nine with scale 10^9, then three with scale 1000.
  for (int i = 0; i < dec.n;) {
    std::uint32_t chunk = 0;
    std::uint32_t scale = 1;
    for (int k = 0; k < 9 && i < dec.n; ++k, ++i) {
      chunk = chunk * 10 + static_cast<std::uint32_t>(dec.d[i] - '0');
      scale *= 10;
    }
    d.mul_small(scale);
    d.add_small(chunk);
  }
  if (dec.exp10 >= 0) {
    d.mul_pow(10, dec.exp10);
    const int length = d.bit_length();
    if (length <= 64) return round_binary<T>(d.bits(0, length), false, 0, out);
    // Only the top 64 bits go on to the rounding; whether anything below them is set is enough to
    // settle a tie.
    const int low = length - 64;
    return round_binary<T>(d.bits(low, 64), d.any_below(low), low, out);
  }
  // d / 10^-exp10: enough quotient bits for the mantissa and the rounding.
  Big divisor;
  divisor.set(1);
  divisor.mul_pow(10, -dec.exp10);
  // Scaled so that the quotient has kMantissa + 3 or + 4 bits.
  const int t = Tr::kMantissa + 3 + divisor.bit_length() - d.bit_length();
  // Scaling either side makes d longer than the divisor by kMantissa + 3 bits. For 0.1 as a float,
  // d = 1 and the divisor is 10, so t = 27 + 4 - 1 = 30 and d becomes 2^30.
  if (t >= 0) {
    d.shift_left(t);
  } else {
    divisor.shift_left(-t);
  }
  int top = d.bit_length() - divisor.bit_length();
  if (top < 0) top = 0;
  divisor.shift_left(top);
  std::uint64_t q = 0;
  // Binary long division: the divisor starts aligned with d's top bit and halves each turn, so d
  // stays below twice the divisor and one subtraction per bit is enough.
  for (int i = top; i >= 0; --i) {
    if (compare(d, divisor) >= 0) {
      d.subtract(divisor);
      q |= std::uint64_t{1} << i;
    }
    divisor.shift_right_one();
  }
  // What remains in d is the sticky part. For 0.1f, q = 107374182 with remainder 4; dropping three
  // bits leaves 13421772 and rest 6, above the half of 4, so the result is 13421773 * 2^-27.
  return round_binary<T>(q, !d.is_zero(), -t, out);
}

template <typename T>
void decompose(T v, std::uint64_t& m, int& e) {
  using Tr = Traits<T>;
  // memcpy reads the bit pattern without breaking the aliasing rules.
  typename Tr::Bits bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  constexpr int kFraction = Tr::kMantissa - 1;
  constexpr int kExpBits = static_cast<int>(sizeof(T) * 8) - 1 - kFraction;
  const std::uint64_t fraction = bits & ((typename Tr::Bits{1} << kFraction) - 1);
  const int biased = static_cast<int>((bits >> kFraction) & ((1u << kExpBits) - 1));
  // A biased exponent of 0 marks a subnormal: no hidden bit, and the same scale as biased exponent
  // 1. For 1.0f the other branch gives m = 2^23 and e = 127 - 149 - 1 = -23.
  if (biased == 0) {
    m = fraction;
    e = Tr::kMinLsb;
  } else {
    m = fraction | (std::uint64_t{1} << kFraction);
    e = biased + Tr::kMinLsb - 1;
  }
}

// The exact decimal expansion of a finite, non-zero |v|, trailing zeros
// dropped.
template <typename T>
void exact_decimal(T v, Decimal& out) {
  std::uint64_t m = 0;
  int e = 0;
  decompose(v, m, e);
  Big x;
  x.set(m);
  out.exp10 = 0;
  if (e >= 0) {
    x.shift_left(e);
  } else {
    // Uses 2^e = 5^-e * 10^e for negative e, which keeps the integer whole. 0.5f is 2^23 * 2^-24,
    // so x becomes 2^23 * 5^24 = 5 * 10^23, and dropping 23 zeros leaves the digit 5 with exp10 =
    // -1.
    x.mul_pow(5, -e);
    out.exp10 = e;
  }
  // Nine digits at a time, lowest first, then turned around.
  char rev[kKeptDigits + 2];
  int n = 0;
  while (!x.is_zero()) {
    std::uint32_t chunk = x.div_small(1000000000u);
    // Inner chunks must give all nine digits, zeros included; the topmost one stops at its last
    // non-zero digit so that no leading zeros appear.
    const bool last = x.is_zero();
    for (int k = 0; k < 9 && (!last || chunk != 0); ++k) {
      rev[n++] = static_cast<char>('0' + chunk % 10);
      chunk /= 10;
    }
  }
  int lead = 0;
  while (lead < n && rev[lead] == '0') {
    ++lead;
    ++out.exp10;
  }
  out.n = 0;
  for (int i = n - 1; i >= lead; --i) out.d[out.n++] = rev[i];
}

// `dec` rounded to k significant digits (k < dec.n): down, up or nearest
// (ties to even). Trailing zeros of the result are dropped.
enum class Round { Down, Up, Nearest };
void round_digits(const Decimal& dec, int k, Round how, Decimal& out) {
  bool up = false;
  if (how == Round::Up) {
    up = true;  // the dropped digits are not all zero (trailing zeros are gone)
  } else if (how == Round::Nearest) {
    // Trailing zeros are gone, so any digit after a '5' means more than half. With k = 1, "25" is
    // a tie and stays 2, "35" goes to 4, and "251" goes up to 3.
    const char next = dec.d[k];
    if (next > '5') up = true;
    if (next == '5') up = dec.n > k + 1 || ((dec.d[k - 1] - '0') & 1) != 0;
  }
  std::memcpy(out.d, dec.d, static_cast<std::size_t>(k));
  out.n = k;
  out.exp10 = dec.exp10 + (dec.n - k);
  if (up) {
    int i = k - 1;
    while (i >= 0 && out.d[i] == '9') out.d[i--] = '0';
    if (i >= 0) {
      ++out.d[i];
    } else {
      out.d[0] = '1';  // 99..9 became 100..0: one digit fewer stays
      ++out.exp10;
    }
  }
  while (out.n > 1 && out.d[out.n - 1] == '0') {
    --out.n;
    ++out.exp10;
  }
}

// The same rule as Round::Nearest, kept apart so that shortest knows which side is closer and can
// still try the other. Both must agree on ties.
bool round_up_was_nearest(const Decimal& dec, int k) {
  const char next = dec.d[k];
  if (next != '5') return next > '5';
  return dec.n > k + 1 || ((dec.d[k - 1] - '0') & 1) != 0;
}

// Writes at least two exponent digits, as printf does, and a third from 100 on.
char* put_exponent(char* p, int x) {
  *p++ = 'e';
  *p++ = x < 0 ? '-' : '+';
  if (x < 0) x = -x;
  if (x >= 100) {
    *p++ = static_cast<char>('0' + x / 100);
    x %= 100;
  }
  *p++ = static_cast<char>('0' + x / 10);
  *p++ = static_cast<char>('0' + x % 10);
  return p;
}

// Writes the sign for every value, so "-0" and negative NaN keep theirs, and sets `done` when a
// word finished the text. Callers go on from the returned pointer with the magnitude only.
template <typename T>
char* special(char* out, T v, bool& done) {
  done = true;
  if (std::signbit(v)) *out++ = '-';
  const char* word = std::isnan(v) ? "nan" : std::isinf(v) ? "inf" : nullptr;
  if (word != nullptr) {
    for (int i = 0; i < 3; ++i) *out++ = word[i];
    return out;
  }
  done = false;
  return out;
}

template <typename T>
char* shortest(char* out, T v) {
  bool done = false;
  out = special(out, v, done);
  if (done) return out;
  if (v == 0) {
    *out++ = '0';
    return out;
  }
  const T magnitude = std::fabs(v);
  Decimal exact;
  exact_decimal(magnitude, exact);
  Decimal best;
  bool found = false;
  // k rises from 1, so the first candidate that reads back has the fewest digits. If the exact
  // expansion has no more than k digits, it is taken as it stands.
  for (int k = 1; k <= Traits<T>::kMaxDigits && !found; ++k) {
    if (k >= exact.n) {
      best = exact;
      found = true;
      break;
    }
    const bool near_is_up = round_up_was_nearest(exact, k);
    // The closer side goes first. The other is still needed at powers of two, where the spacing
    // below is half that above: the closer candidate below can miss while a farther one above
    // reads back.
    const Round order[2] = {near_is_up ? Round::Up : Round::Down,
                            near_is_up ? Round::Down : Round::Up};
    for (Round how : order) {
      Decimal c;
      round_digits(exact, k, how, c);
      T back = 0;
      // Rounding the largest values up can overflow; such a candidate is simply passed over.
      if (to_binary(c, back) == Conversion::Ok && back == magnitude) {
        best = c;
        found = true;
        break;
      }
    }
  }
  const int n = best.n;
  const int x = n - 1 + best.exp10;  // the exponent of the first digit
  // Counts digits, point, "e", sign and exponent digits, without the minus sign, which is already
  // out. For 100000 this gives 5 against 6 in plain form, so "1e+05"; for 10000 both are 5 and the
  // tie goes to plain.
  const int sci_length = n + (n > 1 ? 1 : 0) + 2 + (x >= 100 || x <= -100 ? 3 : 2);
  int fixed_length = 0;
  if (x >= n - 1) {
    fixed_length = x + 1;
  } else if (x >= 0) {
    fixed_length = n + 1;
  } else {
    fixed_length = n + 1 - x;  // "0." and -x - 1 zeros
  }
  char* p = out;
  if (fixed_length > sci_length) {
    *p++ = best.d[0];
    if (n > 1) {
      *p++ = '.';
      std::memcpy(p, best.d + 1, static_cast<std::size_t>(n - 1));
      p += n - 1;
    }
    return put_exponent(p, x);
  }
  if (x >= n - 1) {
    // A whole number is written with its exact digits, as printf would.
    const Decimal& whole = exact.exp10 >= 0 ? exact : best;
    // The float 134217728 has the shortest digits 13421773 with exp10 = 1, which would print as
    // 134217730; the exact digits are written instead.
    std::memcpy(p, whole.d, static_cast<std::size_t>(whole.n));
    p += whole.n;
    for (int i = 0; i < whole.exp10; ++i) *p++ = '0';
    return p;
  }
  if (x >= 0) {
    const int whole = x + 1;
    std::memcpy(p, best.d, static_cast<std::size_t>(whole));
    p += whole;
    *p++ = '.';
    std::memcpy(p, best.d + x + 1, static_cast<std::size_t>(n - x - 1));
    return p + (n - x - 1);
  }
  *p++ = '0';
  *p++ = '.';
  for (int i = 0; i < -x - 1; ++i) *p++ = '0';
  std::memcpy(p, best.d, static_cast<std::size_t>(n));
  return p + n;
}

template <typename T>
char* scientific(char* out, T v, int precision) {
  bool done = false;
  out = special(out, v, done);
  if (done) return out;
  if (precision < 0) precision = 0;
  // Caps the digits so that the text stays within kFloatCharsMax; a float asked for 17 places gets
  // 9.
  if (precision > Traits<T>::kMaxDigits) precision = Traits<T>::kMaxDigits;
  const int k = precision + 1;
  Decimal r;
  int x = 0;
  if (v == 0) {
    r.n = 1;
    r.d[0] = '0';
  } else {
    Decimal exact;
    exact_decimal(std::fabs(v), exact);
    if (exact.n > k) {
      round_digits(exact, k, Round::Nearest, r);
    } else {
      r = exact;
    }
    // Taken from the rounded digits, because rounding can raise the exponent: digits 996 meaning
    // 9.96, at precision 1, become 1 with exp10 = 1, written "1.0e+01".
    x = r.n - 1 + r.exp10;
  }
  char* p = out;
  *p++ = r.d[0];
  if (precision > 0) {
    *p++ = '.';
    // Rounding and exact_decimal drop trailing zeros, so missing places are filled in here.
    for (int i = 1; i < k; ++i) *p++ = i < r.n ? r.d[i] : '0';
  }
  return put_exponent(p, x);
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `word` must be lower case, since only the text is folded. Reaching `last` early is a mismatch,
// so nothing beyond the range is read.
bool starts_with_word(const char* p, const char* last, const char* word) {
  for (; *word != '\0'; ++word, ++p) {
    if (p == last || lower(*p) != *word) return false;
  }
  return true;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

template <typename T>
FloatReadResult read(const char* first, const char* last, T& out) {
  const char* p = first;
  bool negative = false;
  if (p != last && *p == '-') {
    negative = true;
    ++p;
  }
  if (starts_with_word(p, last, "inf")) {
    // An incomplete "infinity" such as "infin" still counts as "inf", and the returned pointer
    // stops after three characters.
    p += starts_with_word(p, last, "infinity") ? 8 : 3;
    out = negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    return {p, std::errc()};
  }
  if (starts_with_word(p, last, "nan")) {
    p += 3;
    if (p != last && *p == '(') {
      const char* q = p + 1;
      while (q != last && (is_digit(*q) || (lower(*q) >= 'a' && lower(*q) <= 'z') || *q == '_'))
        ++q;
      // Without a closing parenthesis only "nan" is consumed.
      if (q != last && *q == ')') p = q + 1;
    }
    const T nan = std::numeric_limits<T>::quiet_NaN();
    out = negative ? -nan : nan;
    return {p, std::errc()};
  }
  Decimal dec;
  bool any_digit = false;
  bool sticky = false;
  int point_shift = 0;  // digits kept after the point, minus whole digits dropped
  for (; p != last && is_digit(*p); ++p) {
    any_digit = true;
    // Leading zeros take no room among the kept digits. After the point they still count in
    // point_shift: "0.05" ends with the digit 5 and point_shift 2, so exp10 = -2.
    if (dec.n == 0 && *p == '0') continue;
    if (dec.n < kKeptDigits) {
      dec.d[dec.n++] = *p;
    } else {
      sticky = sticky || *p != '0';
      --point_shift;
    }
  }
  if (p != last && *p == '.') {
    ++p;
    for (; p != last && is_digit(*p); ++p) {
      any_digit = true;
      if (dec.n == 0 && *p == '0') {
        ++point_shift;
        continue;
      }
      if (dec.n < kKeptDigits) {
        dec.d[dec.n++] = *p;
        ++point_shift;
      } else {
        sticky = sticky || *p != '0';
      }
    }
  }
  if (!any_digit) return {first, std::errc::invalid_argument};
  long long exponent = 0;
  if (p != last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool exp_negative = false;
    if (q != last && (*q == '+' || *q == '-')) exp_negative = *q++ == '-';
    // An 'e' with no digit after it is not part of the number: "1e+" reads as 1 and the pointer
    // stays at the 'e'.
    if (q != last && is_digit(*q)) {
      for (; q != last && is_digit(*q); ++q) {
        // Later digits are consumed but no longer added, so a long exponent cannot overflow.
        if (exponent < 100000) exponent = exponent * 10 + (*q - '0');
      }
      if (exp_negative) exponent = -exponent;
      p = q;
    }
  }
  if (sticky) {
    dec.d[dec.n++] = '1';
    ++point_shift;
  }
  // Each zero removed raises the exponent by one: "1500" becomes 15 with exp10 = 2.
  while (dec.n > 0 && dec.d[dec.n - 1] == '0') {
    --dec.n;
    --point_shift;
  }
  // Zero returns before the range checks, so "0e999" is a plain zero and "-0" keeps its sign.
  if (dec.n == 0) {
    out = negative ? -T(0) : T(0);
    return {p, std::errc()};
  }
  long long exp10 = exponent - point_shift;
  // With at most 801 digits, an exponent at either clamp still lies far outside to_binary's
  // limits, so it is refused there before any power is computed, and the cast to int cannot
  // overflow.
  if (exp10 > 100000) exp10 = 100000;
  if (exp10 < -100000) exp10 = -100000;
  dec.exp10 = static_cast<int>(exp10);
  T value = 0;
  // The pointer is already past the whole number, so a caller can skip it; `out` stays untouched
  // because the conversion went into a local.
  if (to_binary(dec, value) != Conversion::Ok) return {p, std::errc::result_out_of_range};
  out = negative ? -value : value;
  return {p, std::errc()};
}

}  // namespace

// The argument's type decides what counts as reading back: 0.1f gives "0.1", while the same value
// widened to double gives "0.10000000149011612".
char* write_shortest(char* out, float v) {
  return shortest(out, v);
}
char* write_shortest(char* out, double v) {
  return shortest(out, v);
}
char* write_scientific(char* out, float v, int precision) {
  return scientific(out, v, precision);
}
char* write_scientific(char* out, double v, int precision) {
  return scientific(out, v, precision);
}
// The text is rounded straight to the requested type. Reading a double and narrowing it would
// round twice and could miss the nearest float.
FloatReadResult read_float(const char* first, const char* last, float& out) {
  return read(first, last, out);
}
FloatReadResult read_float(const char* first, const char* last, double& out) {
  return read(first, last, out);
}

}  // namespace engine
