// What the CPU backend draws into the output (RowDrawing: pictures blended
// over their rows' runs, glows made as they are blended, convex outlines
// filled by rows) against a plain scalar reference written from the rules
// alone, one pixel at a time over the whole square or bounding box: every
// pixel must come out exactly, so a run one pixel short, a clip one pixel
// off or a blend that rounds once the other way fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/render/band_workers.h"
#include "engine/render/glow_cache.h"
#include "engine/render/row_drawing.h"

namespace {

using engine::Vec2;
using namespace engine::render;

constexpr int kW = 96, kH = 72;
const PixelsGeneration owner;  // of every picture here, which outlive their drawing
using Output = std::vector<std::uint32_t>;

// Source over output by the source's alpha, each channel divided by 255
// exactly (rounding down), the alpha a + d * (255 - a) / 255.
std::uint32_t over(std::uint32_t s, std::uint32_t d) {
  const std::uint32_t a = s >> 24;
  std::uint32_t out = (a + (d >> 24) * (255 - a) / 255) << 24;
  for (const int shift : {16, 8, 0}) {
    const std::uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
    out |= ((sc * a + dc * (255 - a)) / 255) << shift;
  }
  return out;
}

Output background() {
  // Every pixel its own colour, so a pixel drawn at the wrong place shows.
  std::mt19937 random(3);
  Output out(static_cast<std::size_t>(kW * kH));
  for (std::uint32_t& p : out) p = 0xFF000000u | (random() & 0xFFFFFFu);
  return out;
}

std::uint32_t& at(Output& o, int x, int y) {
  return o[static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)];
}

// The first pixel where two outputs part, for the failure message.
std::string first_difference(const Output& got, const Output& want) {
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x);
      if (got[i] != want[i]) {
        char text[96];
        std::snprintf(text, sizeof text, "at %d,%d: %08X, want %08X", x, y, got[i], want[i]);
        return text;
      }
    }
  }
  return "none";
}

// What finish draws, with one band and with several on helpers.
void expect_drawn(RowDrawing& rows, const auto& add, const Output& want) {
  BandWorkers workers(3);
  for (BandWorkers* w : {static_cast<BandWorkers*>(nullptr), &workers}) {
    Output got = background();
    add(rows);
    rows.finish(got.data(), kW, kW, kH, w);
    ASSERT_EQ(got, want) << (w ? "in bands" : "in one band") << ", first "
                         << first_difference(got, want);
  }
}

SDL_Rect clipped(const SDL_Rect& dst) {
  const SDL_Rect out{0, 0, kW, kH};
  SDL_Rect area{};
  if (!SDL_IntersectRect(&dst, &out, &area)) return SDL_Rect{0, 0, 0, 0};
  return area;
}

TEST(RowDrawingReference, PicturesBlendEveryPixelOfTheirRunsAndNothingElse) {
  // A picture whose rows' first and last covered pixels are opaque and
  // coloured unlike the rest, inside a clear margin that differs row by row;
  // its runs are exactly the covered pixels.
  constexpr int kSize = 21;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kSize) * kSize, 0u);
  std::vector<int> start(kSize), end(kSize);
  for (int y = 0; y < kSize; ++y) {
    const int margin = std::abs(y - kSize / 2) / 2;
    start[static_cast<std::size_t>(y)] = margin;
    end[static_cast<std::size_t>(y)] = kSize - margin;
    for (int x = margin; x < kSize - margin; ++x) {
      const bool rim = x == margin || x == kSize - margin - 1;
      const std::uint32_t alpha = rim ? 255u : static_cast<std::uint32_t>(40 + 9 * x);
      pixels[(static_cast<std::size_t>(y) * kSize) + static_cast<std::size_t>(x)] =
          (alpha << 24) | (rim ? 0xF0E010u : static_cast<std::uint32_t>(0x2040A0 + 0x030201 * y));
    }
  }
  // Inside, and over each edge and corner of the output.
  const SDL_Rect places[] = {{30, 20, kSize, kSize},   {-7, 10, kSize, kSize},
                             {80, -9, kSize, kSize},   {kW - 5, kH - 4, kSize, kSize},
                             {-20, -20, kSize, kSize}, {40, kH - 1, kSize, kSize}};
  for (const bool symmetric : {false, true}) {
    SCOPED_TRACE(symmetric ? "runs mirrored" : "runs given");
    Output want = background();
    for (const SDL_Rect& dst : places) {
      for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
          const int ox = dst.x + x, oy = dst.y + y;
          if (ox < 0 || oy < 0 || ox >= kW || oy >= kH) continue;
          at(want, ox, oy) =
              over(pixels[(static_cast<std::size_t>(y) * kSize) + static_cast<std::size_t>(x)],
                   at(want, ox, oy));
        }
      }
    }
    RowDrawing rows;
    expect_drawn(
        rows,
        [&](RowDrawing& r) {
          for (const SDL_Rect& dst : places) {
            r.blend(pixels.data(), kSize, start.data(), symmetric ? nullptr : end.data(), dst,
                    clipped(dst), owner);
          }
        },
        want);
  }
}

TEST(RowDrawingReference, GlowsGiveEveryPixelOfTheirSquareToTheRim) {
  struct Case {
    int alpha, diameter, x, y;
  } cases[] = {{255, 40, 20, 10},
               {90, 33, -12, 30},
               {200, 120, -30, -40},
               {16, 7, 90, 68},
               {128, 64, 60, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "alpha " << c.alpha << ", " << c.diameter << " across");
    GlowCache::AlphaTable table{};
    GlowCache::alpha_table(c.alpha, table);
    const std::uint32_t rgb = 0x40C0FFu;
    Output want = background();
    // The glow's opacity from its distance to the centre alone: the bell,
    // scaled to the alpha and rounded, faint pixels left clear.
    const float half = 0.5f * static_cast<float>(c.diameter);
    for (int y = 0; y < c.diameter; ++y) {
      for (int x = 0; x < c.diameter; ++x) {
        const int ox = c.x + x, oy = c.y + y;
        if (ox < 0 || oy < 0 || ox >= kW || oy >= kH) continue;
        const float dx = (static_cast<float>(x) + 0.5f - half) / half;
        const float dy = (static_cast<float>(y) + 0.5f - half) / half;
        const float d2 = std::min(dx * dx + dy * dy, 1.0f);
        // The bell is read at squared distances in steps of 1/1024.
        const float step = std::floor(d2 * 1024.0f + 0.5f) / 1024.0f;
        const auto a = static_cast<std::uint32_t>(
            GlowCache::falloff(step) * static_cast<float>(c.alpha) + 0.5f);
        if (a < static_cast<std::uint32_t>(GlowCache::kFaintestAlpha)) continue;
        at(want, ox, oy) = over((a << 24) | rgb, at(want, ox, oy));
      }
    }
    const SDL_Rect dst{c.x, c.y, c.diameter, c.diameter};
    RowDrawing rows;
    expect_drawn(
        rows, [&](RowDrawing& r) { r.glow(table, rgb, dst, clipped(dst), owner); }, want);
  }
}

TEST(RowDrawingReference, FillsCoverThePixelsWhoseCentresAreInsideEdgesIncluded) {
  struct Case {
    const char* what;
    std::vector<Vec2> points;
    std::uint32_t pixel;
  };
  const Case cases[] = {
      // Edges on pixel corners: columns 10..19, rows 5..11.
      {"a rectangle on whole pixels", {{10, 5}, {20, 5}, {20, 12}, {10, 12}}, 0xFF20A040u},
      // Edges through pixel centres: those centres count, on every side.
      {"a rectangle through centres",
       {{10.5f, 5.5f}, {20.5f, 5.5f}, {20.5f, 12.5f}, {10.5f, 12.5f}},
       0x80FF8000u},
      {"a diamond of slopes one and two",
       {{40, 10.5f}, {50.5f, 20}, {40, 41}, {29.5f, 20}},
       0xC0306090u},
      {"a triangle over the left and top edges",
       {{-10, -6}, {30.25f, 4}, {2, 30.75f}},
       0x60FFFFFFu},
      {"a triangle over the right and bottom edges",
       {{70, 50}, {kW + 12.0f, 60}, {80, kH + 9.0f}},
       0xFF8040C0u},
      {"a sliver under a pixel wide",
       {{60.2f, 2}, {60.8f, 2}, {60.8f, 30}, {60.2f, 30}},
       0xFF00FF00u},
      {"a nearly clear one", {{5, 40}, {60, 44}, {30, 70}}, 0x01FFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Output want = background();
    // Inside or on the boundary of a convex outline: on the same side of
    // every edge (either winding), in doubles, exact for these corners.
    int drawn = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        bool left = true, right = true;
        for (std::size_t i = 0; i < c.points.size(); ++i) {
          const Vec2 a = c.points[i], b = c.points[(i + 1) % c.points.size()];
          const double cross = (static_cast<double>(b.x) - a.x) * (py - a.y) -
                               (static_cast<double>(b.y) - a.y) * (px - a.x);
          left = left && cross >= 0;
          right = right && cross <= 0;
        }
        if (!left && !right) continue;
        at(want, x, y) = over(c.pixel, at(want, x, y));
        ++drawn;
      }
    }
    EXPECT_GT(drawn, 0);
    RowDrawing rows;
    expect_drawn(
        rows, [&](RowDrawing& r) { r.fill(c.points, c.pixel, kH); }, want);
  }
}

TEST(RowDrawingReference, HeldPixelsTheirOwnerLetGoOfStopADebugBuild) {
  // A picture freed (or rewritten) by its cache while drawing still points
  // at it: finishing that drawing asserts instead of reading what is gone.
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // other tests leave helper threads
  PixelsGeneration cache;
  const std::vector<std::uint32_t> pixels(16, 0xFFFFFFFFu);
  const std::vector<int> start(4, 0), end(4, 4);
  const SDL_Rect dst{8, 8, 4, 4};
  Output out = background();
  RowDrawing rows;
  rows.blend(pixels.data(), 4, start.data(), end.data(), dst, dst, cache);
  rows.finish(out.data(), kW, kW, kH, nullptr);  // still the cache's: drawn
  EXPECT_EQ(at(out, 8, 8), 0xFFFFFFFFu);
  rows.blend(pixels.data(), 4, start.data(), end.data(), dst, dst, cache);
  cache.bump();
  EXPECT_DEBUG_DEATH(rows.finish(out.data(), kW, kW, kH, nullptr), "generation");
  rows.drop();
}

}  // namespace
