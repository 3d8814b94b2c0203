#include "game/core/run_records.h"

#include <cmath>

#include "engine/render/utf8.h"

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

namespace {

bool blank(char32_t cp) {
  switch (cp) {
    case U' ':
    case U'\t':
    case U'\n':
    case U'\r':
    case U'\v':
    case U'\f':
    case U'\u00A0':
    case U'\u1680':
    case U'\u2028':
    case U'\u2029':
    case U'\u202F':
    case U'\u205F':
    case U'\u2060':
    case U'\u3000':
    case U'\uFEFF':
      return true;
    default:
      // The sized and zero-width spaces, and variation selectors, which
      // alone show nothing.
      return (cp >= U'\u2000' && cp <= U'\u200D') || (cp >= U'\uFE00' && cp <= U'\uFE0F');
  }
}

}  // namespace

bool is_valid_name(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    if (!blank(engine::render::next_codepoint(name, i))) return true;
  }
  return false;
}

SaveRank rank_among(const std::vector<HighscoreEntry>& before, float score) {
  SaveRank r;
  r.new_best = true;
  for (const HighscoreEntry& e : before) {
    if (e.score > score) ++r.rank;
    if (e.score >= score) r.new_best = false;
  }
  return r;
}

std::string saved_rank_text(const SaveRank& rank) {
  return "Saved: " + korvan::position_text(rank.rank) + " in the highscores";
}

std::string new_best_text(const SaveRank& rank) {
  return rank.new_best ? "NEW BEST!" : "";
}
