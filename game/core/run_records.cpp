#include "game/core/run_records.h"

#include <cmath>

std::int64_t leaderboard_value(float score) {
  if (!std::isfinite(score)) return 0;
  // In double, so the float's own value is scaled: 12.34f is 12.3400001...
  const double hundredths = std::round(static_cast<double>(score) * 100.0);
  // Both ends are exactly representable as doubles and inside the range.
  constexpr double kEnd = 9.2e18;
  if (hundredths >= kEnd) return static_cast<std::int64_t>(kEnd);
  if (hundredths <= -kEnd) return static_cast<std::int64_t>(-kEnd);
  return static_cast<std::int64_t>(hundredths);
}
