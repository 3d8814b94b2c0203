#include "engine/render/ripple_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using engine::Vec2;

std::size_t at(int x, int y, int width) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(x);
}
using namespace engine::render;

// The wave as the renderer's mesh has always moved its corners: a point at
// distance r from the centre goes r + shift(r) out along the same ray.
float moved_radius(float r, float amount, float time, float height) {
  const float amplitude = std::min(amount, 50.0f) / 50.0f * 0.012f * height;
  const float wavelength = 0.1f * height, speed = 0.8f * height, falloff = 0.6f * height;
  if (r <= 0.0f) return r;
  const float t = std::clamp(r / (0.5f * wavelength), 0.0f, 1.0f);
  const float ease = t * t * (3.0f - 2.0f * t);
  const float phase = 2.0f * engine::kPi * (r - speed * time) / wavelength;
  return r + amplitude * std::sin(phase) * std::exp(-r / falloff) * ease;
}

// The point of the picture that wave moves onto `p`, found by bisection
// along the ray (the moved distance only grows with the distance).
Vec2 point_moved_onto(Vec2 p, Vec2 c, float amount, float time, float height) {
  const Vec2 d = p - c;
  const float r = d.length();
  if (r <= 0.0f) return p;
  float lo = std::max(0.0f, r - 0.02f * height), hi = r + 0.02f * height;
  for (int i = 0; i < 60; ++i) {
    const float mid = 0.5f * (lo + hi);
    (moved_radius(mid, amount, time, height) < r ? lo : hi) = mid;
  }
  return c + d * (0.5f * (lo + hi) / r);
}

// A picture whose every pixel holds its own coordinates.
std::vector<std::uint32_t> coordinates(int w, int h) {
  std::vector<std::uint32_t> p(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[at(x, y, w)] = static_cast<std::uint32_t>(x) | (static_cast<std::uint32_t>(y) << 16);
  return p;
}

struct Case {
  Vec2 center;
  float amount, time;
};

TEST(RippleMap, ShowsAtEachPixelThePointTheWaveMovedThere) {
  // A phone's height (the wave's lengths scale with it), half its width.
  constexpr int kW = 540, kH = 1920;
  const Case cases[] = {
      {{270, 960}, 50.0f, 0.1f},                              // full strength, centred
      {{270, 960}, 50.0f, 0.35f}, {{40, 1500}, 30.0f, 0.2f},  // off centre, weaker
      {{-60, -30}, 50.0f, 0.0f},                              // centre off the picture
      {{270, 960}, 200.0f, 0.2f},  // strength beyond full is held at full
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "centre " << c.center.x << "," << c.center.y << " amount "
                                    << c.amount << " time " << c.time);
    const RippleSettings settings{true, {}, c.amount, c.time};
    RippleMap map;
    map.build(RippleWave(settings, c.center, kH), kW, kH);
    ASSERT_GT(map.moving_cells(), 0);
    std::vector<std::uint32_t> picture = coordinates(kW, kH);
    map.apply(picture.data(), kW);
    int checked = 0, beyond_a_pixel = 0;
    // Pixels well inside the picture, against the point the wave moved there.
    for (int y = 12; y < kH - 12; y += 11) {
      for (int x = 12; x < kW - 12; x += 11) {
        const Vec2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
        const Vec2 q = point_moved_onto(p, c.center, c.amount, c.time, kH);
        const Vec2 s = map.source_of(p.x, p.y);
        EXPECT_NEAR(s.x, q.x, 0.25f) << "at " << x << "," << y;
        EXPECT_NEAR(s.y, q.y, 0.25f) << "at " << x << "," << y;
        // The pixel drawn there shows that point within a pixel, but for a
        // few where the wave squeezes the picture most and the grid's
        // straight steps stray a little further.
        if (q.x < 1.0f || q.y < 1.0f || q.x > kW - 1.0f || q.y > kH - 1.0f) continue;
        const std::uint32_t shown = picture[at(x, y, kW)];
        const float off = std::max(std::fabs(static_cast<float>(shown & 0xFFFFu) + 0.5f - q.x),
                                   std::fabs(static_cast<float>(shown >> 16) + 0.5f - q.y));
        EXPECT_LE(off, 2.0f) << "at " << x << "," << y;
        beyond_a_pixel += off > 1.0f ? 1 : 0;
        ++checked;
      }
    }
    EXPECT_GT(checked, 1000);
    EXPECT_LE(beyond_a_pixel, checked / 200);
  }
}

TEST(RippleMap, LeavesThePictureAloneWhereTheWaveMovesNothing) {
  constexpr int kW = 200, kH = 300;
  const std::vector<std::uint32_t> plain = coordinates(kW, kH);
  // Too faint to move a pixel anywhere: nothing is written.
  RippleMap faint;
  faint.build(RippleWave({true, {}, 0.5f, 0.2f}, {100, 150}, kH), kW, kH);
  EXPECT_EQ(faint.moving_cells(), 0);
  std::vector<std::uint32_t> picture = plain;
  faint.apply(picture.data(), kW);
  EXPECT_EQ(picture, plain);
  // A strong wave leaves its centre, where it fades in, in place, and moves
  // the ring around it; rows the output keeps beyond the width (a pitch) are
  // never touched.
  RippleMap strong;
  strong.build(RippleWave({true, {}, 50.0f, 0.0f}, {100, 150}, kH), kW, kH);
  constexpr int kPitch = kW + 5;
  std::vector<std::uint32_t> padded(static_cast<std::size_t>(kPitch) * kH, 0xDEADBEEFu);
  for (int y = 0; y < kH; ++y)
    std::copy_n(plain.begin() + static_cast<std::ptrdiff_t>(at(0, y, kW)), kW,
                padded.begin() + static_cast<std::ptrdiff_t>(at(0, y, kPitch)));
  strong.apply(padded.data(), kPitch);
  EXPECT_EQ(padded[at(100, 150, kPitch)], plain[at(100, 150, kW)]);
  int moved = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) moved += padded[at(x, y, kPitch)] != plain[at(x, y, kW)];
    for (int x = kW; x < kPitch; ++x) ASSERT_EQ(padded[at(x, y, kPitch)], 0xDEADBEEFu);
  }
  EXPECT_GT(moved, kW * kH / 4);
}

TEST(RippleMap, BandsRippledAtOnceGiveThePixelsOfOnePass) {
  // A height that is no whole number of grid cells, so the last band is short.
  constexpr int kW = 540, kH = 1917;
  const Case cases[] = {
      {{270, 960}, 50.0f, 0.1f},
      {{270, 960}, 50.0f, 0.6f},  // the wave near and far
      {{40, 1800}, 50.0f, 0.3f},  // over the bottom edge
      {{500, 10}, 35.0f, 0.25f},  // over the top edge
  };
  // Helpers 0: the bands one after the other on the caller's thread.
  BandWorkers none(0), one(1), several(3), many(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "centre " << c.center.x << "," << c.center.y << " time " << c.time);
    RippleMap map;
    map.build(RippleWave({true, {}, c.amount, c.time}, c.center, kH), kW, kH);
    ASSERT_GT(map.moving_cells(), 0);
    std::vector<std::uint32_t> want = coordinates(kW, kH);
    map.apply(want.data(), kW);
    for (BandWorkers* workers : {&none, &one, &several, &many}) {
      std::vector<std::uint32_t> got = coordinates(kW, kH);
      map.apply(got.data(), kW, workers);
      ASSERT_EQ(got, want) << workers->threads() << " threads";
      // The grid placed by several threads is the same grid.
      RippleMap shared;
      shared.build(RippleWave({true, {}, c.amount, c.time}, c.center, kH), kW, kH, workers);
      got = coordinates(kW, kH);
      shared.apply(got.data(), kW, workers);
      ASSERT_EQ(got, want) << workers->threads() << " threads placing the grid";
    }
  }
}

}  // namespace
