#include "engine/render/blend.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::render {

namespace {

std::uint32_t blend_one(std::uint32_t sp, std::uint32_t dp) {
  const std::uint32_t a = sp >> 24, ia = 255u - a;
  // Red and blue side by side in 16-bit lanes; x / 255 is
  // (x + 1 + (x >> 8)) >> 8 for every x up to 255 * 255.
  const std::uint32_t rb = (sp & 0xFF00FFu) * a + (dp & 0xFF00FFu) * ia;
  const std::uint32_t rb255 = ((rb + 0x10001u + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
  const std::uint32_t g = ((sp >> 8) & 0xFFu) * a + ((dp >> 8) & 0xFFu) * ia;
  const std::uint32_t g255 = ((g + 1u + (g >> 8)) >> 8) & 0xFFu;
  const std::uint32_t da = (dp >> 24) * ia;
  const std::uint32_t na = a + (((da + 1u + (da >> 8)) >> 8) & 0xFFu);
  return (na << 24) | rb255 | (g255 << 8);
}

}  // namespace

void blend_span_one_by_one(const std::uint32_t* source, std::uint32_t* dest, int count) {
  for (int x = 0; x < count; ++x) {
    const std::uint32_t sp = source[x], a = sp >> 24;
    if (a == 0) continue;
    dest[x] = a == 255 ? sp : blend_one(sp, dest[x]);
  }
}

void blend_span(const std::uint32_t* source, std::uint32_t* dest, int count) {
  int x = 0;
#if defined(__SSE2__)
  // Four pixels at a time, two per register in 16-bit lanes. The alpha lane
  // blends 255 by a over the output's alpha, which is the rule for alpha
  // (a + d * (255 - a) / 255), so every lane runs the same arithmetic; and
  // a of 0 or 255 gives the output or the source pixel exactly, as above.
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi16(255);
  const __m128i one = _mm_set1_epi16(1);
  const __m128i alpha_lane = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
  const auto half = [&](__m128i s, __m128i d) {
    __m128i a = _mm_shufflelo_epi16(s, 0xFF);
    a = _mm_shufflehi_epi16(a, 0xFF);
    s = _mm_or_si128(s, alpha_lane);
    __m128i v = _mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, _mm_sub_epi16(full, a)));
    v = _mm_add_epi16(_mm_add_epi16(v, one), _mm_srli_epi16(v, 8));
    return _mm_srli_epi16(v, 8);
  };
  for (; x + 4 <= count; x += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
    // Clear runs (the glows' rims) cost only the load and the test.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(s, 24), zero)) == 0xFFFF) continue;
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dest + x));
    const __m128i lo = half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i hi = half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + x), _mm_packus_epi16(lo, hi));
  }
#endif
  blend_span_one_by_one(source + x, dest + x, count - x);
}

}  // namespace engine::render
