#include "engine/render/blend.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KORVAN_BLEND_AVX2 1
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

#if defined(KORVAN_BLEND_AVX2)
// Eight pixels at a time where the CPU has the wider registers: the same
// lanes and arithmetic as the four-at-a-time loop below, per 128-bit half.
__attribute__((target("avx2"))) __m256i blend_lanes_avx2(__m256i s, __m256i d) {
  const __m256i full = _mm256_set1_epi16(255);
  const __m256i alpha_lane =
      _mm256_set_epi16(255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0);
  __m256i a = _mm256_shufflelo_epi16(s, 0xFF);
  a = _mm256_shufflehi_epi16(a, 0xFF);
  s = _mm256_or_si256(s, alpha_lane);
  __m256i v =
      _mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, _mm256_sub_epi16(full, a)));
  v = _mm256_add_epi16(_mm256_add_epi16(v, _mm256_set1_epi16(1)), _mm256_srli_epi16(v, 8));
  return _mm256_srli_epi16(v, 8);
}

// The first `count` of eight lanes, for a span's last few pixels.
__attribute__((target("avx2"))) __m256i first_lanes_avx2(int count) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

__attribute__((target("avx2"))) __m256i blend_pixels_avx2(__m256i s, __m256i d) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = blend_lanes_avx2(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero));
  const __m256i hi = blend_lanes_avx2(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero));
  return _mm256_packus_epi16(lo, hi);
}

// The whole span, its last pixels through masked loads and stores (a clear
// source pixel gives the output pixel back exactly, so the lanes past the
// span, read as zero, change nothing and are not written).
__attribute__((target("avx2"))) void blend_span_avx2(const std::uint32_t* source,
                                                     std::uint32_t* dest, int count) {
  const __m256i zero = _mm256_setzero_si256();
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + x));
    const __m256i clear = _mm256_cmpeq_epi32(_mm256_srli_epi32(s, 24), zero);
    if (_mm256_movemask_epi8(clear) == -1) continue;
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dest + x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + x), blend_pixels_avx2(s, d));
  }
  if (x == count) return;
  const __m256i mask = first_lanes_avx2(count - x);
  const auto* from = reinterpret_cast<const int*>(source + x);
  auto* to = reinterpret_cast<int*>(dest + x);
  const __m256i s = _mm256_maskload_epi32(from, mask);
  const __m256i d = _mm256_maskload_epi32(to, mask);
  _mm256_maskstore_epi32(to, mask, blend_pixels_avx2(s, d));
}

// `s`, one pixel unpacked to 16-bit lanes twice, over eight output pixels.
__attribute__((target("avx2"))) __m256i fill_pixels_avx2(__m256i s, __m256i d) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = blend_lanes_avx2(s, _mm256_unpacklo_epi8(d, zero));
  const __m256i hi = blend_lanes_avx2(s, _mm256_unpackhi_epi8(d, zero));
  return _mm256_packus_epi16(lo, hi);
}

__attribute__((target("avx2"))) void blend_fill_avx2(std::uint32_t source, std::uint32_t* dest,
                                                     int count) {
  const __m256i s =
      _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(source)), _mm256_setzero_si256());
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dest + x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + x), fill_pixels_avx2(s, d));
  }
  if (x == count) return;
  const __m256i mask = first_lanes_avx2(count - x);
  auto* to = reinterpret_cast<int*>(dest + x);
  _mm256_maskstore_epi32(to, mask, fill_pixels_avx2(s, _mm256_maskload_epi32(to, mask)));
}

// Sixteen pixels at a time where the CPU has 512-bit registers with 16-bit
// lanes: the same lanes and arithmetic again.
__attribute__((target("avx512f,avx512bw"))) __m512i blend_lanes_avx512(__m512i s, __m512i d) {
  const __m512i full = _mm512_set1_epi16(255);
  // 255 in each pixel's alpha lane (the top 16 bits of each 64).
  const __m512i alpha_lane = _mm512_set1_epi64(0x00FF000000000000LL);
  __m512i a = _mm512_shufflelo_epi16(s, 0xFF);
  a = _mm512_shufflehi_epi16(a, 0xFF);
  s = _mm512_or_si512(s, alpha_lane);
  __m512i v =
      _mm512_add_epi16(_mm512_mullo_epi16(s, a), _mm512_mullo_epi16(d, _mm512_sub_epi16(full, a)));
  v = _mm512_add_epi16(_mm512_add_epi16(v, _mm512_set1_epi16(1)), _mm512_srli_epi16(v, 8));
  return _mm512_srli_epi16(v, 8);
}

__attribute__((target("avx512f,avx512bw"))) __m512i blend_pixels_avx512(__m512i s, __m512i d) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i lo =
      blend_lanes_avx512(_mm512_unpacklo_epi8(s, zero), _mm512_unpacklo_epi8(d, zero));
  const __m512i hi =
      blend_lanes_avx512(_mm512_unpackhi_epi8(s, zero), _mm512_unpackhi_epi8(d, zero));
  return _mm512_packus_epi16(lo, hi);
}

// Whole sixteens only; the last pixels go the eight-at-a-time way (a store
// under a mask costs more than a short span's whole blend on some CPUs).
__attribute__((target("avx512f,avx512bw"))) void blend_span_avx512(const std::uint32_t* source,
                                                                   std::uint32_t* dest, int count) {
  const __m512i alpha_bits = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  for (; x + 16 <= count; x += 16) {
    const __m512i s = _mm512_loadu_si512(source + x);
    // Clear runs (the glows' rims) cost only the load and the test.
    if (_mm512_test_epi32_mask(s, alpha_bits) == 0) continue;
    const __m512i d = _mm512_loadu_si512(dest + x);
    _mm512_storeu_si512(dest + x, blend_pixels_avx512(s, d));
  }
  if (x < count) blend_span_avx2(source + x, dest + x, count - x);
}

__attribute__((target("avx512f,avx512bw"))) void blend_fill_avx512(std::uint32_t source,
                                                                   std::uint32_t* dest, int count) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i s = _mm512_unpacklo_epi8(_mm512_set1_epi32(static_cast<int>(source)), zero);
  int x = 0;
  for (; x + 16 <= count; x += 16) {
    const __m512i d = _mm512_loadu_si512(dest + x);
    const __m512i lo = blend_lanes_avx512(s, _mm512_unpacklo_epi8(d, zero));
    const __m512i hi = blend_lanes_avx512(s, _mm512_unpackhi_epi8(d, zero));
    _mm512_storeu_si512(dest + x, _mm512_packus_epi16(lo, hi));
  }
  if (x < count) blend_fill_avx2(source, dest + x, count - x);
}
#endif

// The widest registers the CPU has, found once.
BlendWidth widest() {
  static const BlendWidth found = cpu_has(BlendWidth::kAvx512) ? BlendWidth::kAvx512
                                  : cpu_has(BlendWidth::kAvx2) ? BlendWidth::kAvx2
                                  : cpu_has(BlendWidth::kSse2) ? BlendWidth::kSse2
                                                               : BlendWidth::kScalar;
  return found;
}

}  // namespace

void blend_span_one_by_one(const std::uint32_t* source, std::uint32_t* dest, int count) {
  for (int x = 0; x < count; ++x) {
    const std::uint32_t sp = source[x], a = sp >> 24;
    if (a == 0) continue;
    dest[x] = a == 255 ? sp : blend_one(sp, dest[x]);
  }
}

bool cpu_has(BlendWidth width) {
#if defined(__SSE2__)
  constexpr bool kSse2 = true;
#else
  constexpr bool kSse2 = false;
#endif
  if (width == BlendWidth::kScalar) return true;
  if (width == BlendWidth::kSse2) return kSse2;
#if defined(KORVAN_BLEND_AVX2)
  if (width == BlendWidth::kAvx2) return __builtin_cpu_supports("avx2") != 0;
  if (width == BlendWidth::kAvx512) return __builtin_cpu_supports("avx512bw") != 0;
#endif
  return false;
}

void blend_span(const std::uint32_t* source, std::uint32_t* dest, int count) {
  blend_span_with(widest(), source, dest, count);
}

void blend_fill(std::uint32_t source, std::uint32_t* dest, int count) {
  blend_fill_with(widest(), source, dest, count);
}

void blend_span_with(BlendWidth width, const std::uint32_t* source, std::uint32_t* dest,
                     int count) {
  (void)width;  // where no wider registers are built in
  if (count <= 0) return;
#if defined(KORVAN_BLEND_AVX2)
  if (width == BlendWidth::kAvx512) {
    blend_span_avx512(source, dest, count);
    return;
  }
  if (width == BlendWidth::kAvx2) {
    blend_span_avx2(source, dest, count);
    return;
  }
#endif
  int x = 0;
#if defined(__SSE2__)
  if (width == BlendWidth::kScalar) {
    blend_span_one_by_one(source, dest, count);
    return;
  }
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

void blend_fill_with(BlendWidth width, std::uint32_t source, std::uint32_t* dest, int count) {
  (void)width;  // where no wider registers are built in
  const std::uint32_t a = source >> 24;
  if (a == 0 || count <= 0) return;
  if (a == 255) {
    std::fill_n(dest, count, source);
    return;
  }
#if defined(KORVAN_BLEND_AVX2)
  if (width == BlendWidth::kAvx512) {
    blend_fill_avx512(source, dest, count);
    return;
  }
  if (width == BlendWidth::kAvx2) {
    blend_fill_avx2(source, dest, count);
    return;
  }
#endif
  for (int x = 0; x < count; ++x) dest[x] = blend_one(source, dest[x]);
}

}  // namespace engine::render
