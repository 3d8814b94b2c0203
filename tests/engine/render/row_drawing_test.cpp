/*
 * Queues pictures, a glow and convex outlines on a RowDrawing, then has finish draw them into a
 * plain pixel buffer, and demands the same pixels however the work is split. crowd fills the queue
 * the same way on every call, so a drawing made without workers can serve as the reference for
 * those made with them. The second test builds a toothed outline from triangles and compares
 * filling them one at a time with handing them over together. finish empties the queue, so each
 * drawing has to be queued again first.
 */
#include "engine/render/row_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "engine/render/blend.h"

namespace {

using engine::Vec2;
using namespace engine::render;

constexpr int kW = 300, kH = 700;

// A glow-like picture: clear corners, alpha growing towards its centre.
struct Picture {
  int size = 0;
  std::vector<std::uint32_t> pixels;
  // For each row, the first covered column and the column one past the last covered one.
  std::vector<int> start, end;
};

Picture disc(int size, std::uint32_t rgb) {
  Picture p{size, std::vector<std::uint32_t>(static_cast<std::size_t>(size * size)), {}, {}};
  const float half = 0.5f * static_cast<float>(size);
  for (int y = 0; y < size; ++y) {
    // A row that finds no covered pixel keeps the middle here, which leaves its run empty for an
    // even size and one clear pixel wide for an odd one.
    int first = size / 2;
    for (int x = 0; x < size; ++x) {
      const float dx = (static_cast<float>(x) + 0.5f - half) / half;
      const float dy = (static_cast<float>(y) + 0.5f - half) / half;
      const float d2 = dx * dx + dy * dy;
      // The cast rounds down, so a pixel just inside the circle can still get alpha 0 and stay out
      // of the run. In row 0 of a disc of size 9, columns 2 to 6 get an alpha, column 2 only 2, so
      // the run starts at 2 and ends at 7.
      const auto a = static_cast<std::uint32_t>(d2 >= 1.0f ? 0.0f : 200.0f * (1.0f - d2));
      p.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
               static_cast<std::size_t>(x)] = (a << 24) | rgb;
      if (a > 0) first = std::min(first, x);
    }
    p.start.push_back(first);
    // The disc is its own mirror image, so the end follows from the start. crowd relies on this
    // when it passes no ends.
    p.end.push_back(size - first);
  }
  return p;
}

// Pictures over the output's edges, and opaque and translucent outlines
// over them and each other, in one order.
void crowd(RowDrawing& rows, const std::vector<Picture>& pictures) {
  // The fixed seed makes each call queue the same things in the same order; without it two
  // drawings could not be compared.
  std::mt19937 random(11);
  const SDL_Rect out{0, 0, kW, kH};
  // Under them all a glow too large to keep, over the top edge.
  static GlowCache::AlphaTable table{};
  GlowCache::alpha_table(150, table);
  const SDL_Rect large{-40, -200, 420, 420};
  SDL_Rect part{};
  // Cuts the glow to the output: 300 by 220 pixels from the top left corner remain.
  SDL_IntersectRect(&large, &out, &part);
  static const PixelsGeneration owner;
  rows.glow(table, 0x6030A0u, large, part, owner);
  for (int i = 0; i < 400; ++i) {
    const Picture& p = pictures[static_cast<std::size_t>(i) % pictures.size()];
    // The corner lies between -30 and 329 across and -30 and 729 down, so pictures cross all four
    // edges and some miss the output altogether; those are skipped.
    const SDL_Rect dst{static_cast<int>(random() % (kW + 60)) - 30,
                       static_cast<int>(random() % (kH + 60)) - 30, p.size, p.size};
    SDL_Rect area{};
    if (SDL_IntersectRect(&dst, &out, &area)) {
      // Odd turns give the run ends and even turns pass null to have them mirrored. With three
      // pictures in rotation, each one is drawn both ways.
      rows.blend(p.pixels.data(), p.size, p.start.data(), i % 2 ? p.end.data() : nullptr, dst, area,
                 owner);
    }
    const float x = static_cast<float>(random() % kW), y = static_cast<float>(random() % kH);
    const float r = 3.0f + static_cast<float>(random() % 40);
    const std::array<Vec2, 4> dart{Vec2{x, y - r}, Vec2{x + 0.6f * r, y}, Vec2{x, y + r},
                                   Vec2{x - 0.6f * r, y}};
    const std::uint32_t alpha = i % 3 == 0 ? 0xFFu : random() % 256;
    rows.fill(dart, (alpha << 24) | (random() & 0xFFFFFFu), kH);
  }
}

TEST(RowDrawing, BandsDrawnAtOnceGiveThePixelsOfOneBand) {
  const std::vector<Picture> pictures{disc(9, 0xFF4080), disc(40, 0x40FFC0), disc(131, 0xFFD040)};
  const std::vector<std::uint32_t> background(static_cast<std::size_t>(kW * kH), 0xFF070B18u);
  RowDrawing rows;
  std::vector<std::uint32_t> want = background;
  crowd(rows, pictures);
  rows.finish(want.data(), kW, kW, kH, nullptr);
  // More than a quarter of the background must have changed, or an empty drawing would match
  // itself in every comparison below.
  EXPECT_GT(
      std::count_if(want.begin(), want.end(), [](std::uint32_t p) { return p != 0xFF070B18u; }),
      kW * kH / 4);
  BandWorkers one(1), several(3), many(7);
  for (BandWorkers* workers : {&one, &several, &many}) {
    std::vector<std::uint32_t> got = background;
    crowd(rows, pictures);
    rows.finish(got.data(), kW, kW, kH, workers);
    ASSERT_EQ(got, want) << workers->threads() << " threads";
  }
  // What was finished is not drawn again, and what is dropped not at all.
  std::vector<std::uint32_t> again = want;
  // Nothing is queued at this point, so a second blend of translucent pixels would show as a
  // difference from want.
  rows.finish(again.data(), kW, kW, kH, &several);
  crowd(rows, pictures);
  rows.drop();
  rows.finish(again.data(), kW, kW, kH, &several);
  EXPECT_EQ(again, want);
}

// The fan of a toothed outline from its first corner, as the large enemy's
// gear is drawn: `teeth` teeth about (x, y), turned by `degrees`.
std::vector<Vec2> fan(int teeth, float x, float y, float r, float degrees) {
  std::vector<Vec2> outline;
  for (int i = 0; i < 2 * teeth; ++i) {
    // Tips and notches alternate at equal angles: 6 teeth give 12 corners, 30 degrees apart.
    const float a = (degrees + 180.0f * static_cast<float>(i) / static_cast<float>(teeth)) *
                    3.14159265f / 180.0f;
    const float radius = i % 2 == 0 ? r : 0.78f * r;
    outline.push_back({x + radius * std::sin(a), y + radius * std::cos(a)});
  }
  std::vector<Vec2> corners;
  // Every triangle shares corner 0, so n corners give n - 2 triangles: 10 for 6 teeth, 32 for 17.
  for (std::size_t i = 1; i + 1 < outline.size(); ++i) {
    corners.insert(corners.end(), {outline[0], outline[i], outline[i + 1]});
  }
  return corners;
}

TEST(RowDrawing, TrianglesHeldTogetherGiveThePixelsOfEachFilledAlone) {
  struct Case {
    int teeth;
    float x, y, r, degrees;
  };
  // Whole, over each edge of the output, tiny, and as many triangles as a
  // piece holds.
  const Case cases[] = {{6, 150, 300, 110, 0},  {6, 150, 300, 110, 7.5f}, {6, 10, 20, 60, 33},
                        {6, 290, 690, 60, 211}, {6, 40, 400, 1.5f, 90},   {17, 150, 350, 140, 3}};
  BandWorkers several(3);
  for (const Case& c : cases) {
    const std::vector<Vec2> corners = fan(c.teeth, c.x, c.y, c.r, c.degrees);
    ASSERT_LE(corners.size() / 3, RowDrawing::kFanTriangles);
    // Opaque, so a pixel on an edge shared by two triangles looks the same whether it is drawn
    // once or twice.
    const std::uint32_t pixel = 0xFF8F4A12u;
    std::vector<std::uint32_t> want(static_cast<std::size_t>(kW * kH), 0xFF070B18u);
    std::vector<std::uint32_t> got = want;
    RowDrawing rows;
    for (std::size_t t = 0; t < corners.size(); t += 3) {
      rows.fill(std::span<const Vec2>(corners.data() + t, 3), pixel, kH);
    }
    rows.finish(want.data(), kW, kW, kH, nullptr);
    for (BandWorkers* workers : {static_cast<BandWorkers*>(nullptr), &several}) {
      rows.fill_triangles(corners, pixel, kH);
      rows.finish(got.data(), kW, kW, kH, workers);
      EXPECT_EQ(got, want) << c.teeth << " teeth at (" << c.x << ", " << c.y << ")";
    }
    // The outline of radius 1.5 covers only a few pixels and is left out of this check that
    // something was drawn.
    if (c.r > 10) {
      EXPECT_GT(std::count(want.begin(), want.end(), pixel), 1000);
    }
  }
}

}  // namespace
