#pragma once

#include <cstddef>
#include <string_view>

#include "engine/render/utf8.h"

namespace engine::render {

// "…" (U+2026), what stands for the part of a text that does not fit.
inline constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// Which end of a text gives way when it is too wide: the end (names in a
// table) or the start (a field being typed in, so its caret stays in view).
enum class Elide { End, Start };

// The bytes [begin, end) of a text that are kept; `cut` when some were left
// out, in which case the ellipsis goes where they were.
struct Elided {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool cut = false;
};

// Fits one line of `s` into `max_width`: the whole text if its width is
// within it, else the most characters that fit together with the ellipsis
// (`ellipsis_width` wide), cut only between characters (never inside a
// UTF-8 sequence), without the blanks next to the cut. `advance(cp)` gives a
// code point's width.
template <class Advance>
Elided elide(std::string_view s, float max_width, float ellipsis_width, Elide side,
             Advance&& advance) {
  float total = 0.0f;
  for (std::size_t i = 0; i < s.size();) total += advance(next_codepoint(s, i));
  Elided out{0, s.size(), false};
  // A little slack, so a text that fits exactly is not cut by rounding.
  if (total <= max_width + 0.01f) return out;
  out.cut = true;
  const float room = max_width - ellipsis_width + 0.01f;
  if (side == Elide::End) {
    float w = 0.0f;
    std::size_t end = 0;
    for (std::size_t i = 0; i < s.size();) {
      w += advance(next_codepoint(s, i));
      if (w > room) break;
      end = i;
    }
    while (end > 0 && (s[end - 1] == ' ' || s[end - 1] == '\t')) --end;
    out.end = end;
    return out;
  }
  // From the start: drop characters until what is left fits.
  float left = total;
  std::size_t begin = 0;
  while (begin < s.size() && left > room) left -= advance(next_codepoint(s, begin));
  while (begin < s.size() && (s[begin] == ' ' || s[begin] == '\t')) ++begin;
  out.begin = begin;
  return out;
}

}  // namespace engine::render
