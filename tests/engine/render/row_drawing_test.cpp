#include "engine/render/row_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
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
  std::vector<int> start, end;
};

Picture disc(int size, std::uint32_t rgb) {
  Picture p{size, std::vector<std::uint32_t>(static_cast<std::size_t>(size * size)), {}, {}};
  const float half = 0.5f * static_cast<float>(size);
  for (int y = 0; y < size; ++y) {
    int first = size / 2;
    for (int x = 0; x < size; ++x) {
      const float dx = (static_cast<float>(x) + 0.5f - half) / half;
      const float dy = (static_cast<float>(y) + 0.5f - half) / half;
      const float d2 = dx * dx + dy * dy;
      const auto a = static_cast<std::uint32_t>(d2 >= 1.0f ? 0.0f : 200.0f * (1.0f - d2));
      p.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
               static_cast<std::size_t>(x)] = (a << 24) | rgb;
      if (a > 0) first = std::min(first, x);
    }
    p.start.push_back(first);
    p.end.push_back(size - first);
  }
  return p;
}

// Pictures over the output's edges, and opaque and translucent outlines
// over them and each other, in one order.
void crowd(RowDrawing& rows, const std::vector<Picture>& pictures) {
  std::mt19937 random(11);
  const SDL_Rect out{0, 0, kW, kH};
  // Under them all a glow too large to keep, over the top edge.
  static GlowCache::AlphaTable table{};
  GlowCache::alpha_table(150, table);
  const SDL_Rect large{-40, -200, 420, 420};
  SDL_Rect part{};
  SDL_IntersectRect(&large, &out, &part);
  static const PixelsGeneration owner;
  rows.glow(table, 0x6030A0u, large, part, owner);
  for (int i = 0; i < 400; ++i) {
    const Picture& p = pictures[static_cast<std::size_t>(i) % pictures.size()];
    const SDL_Rect dst{static_cast<int>(random() % (kW + 60)) - 30,
                       static_cast<int>(random() % (kH + 60)) - 30, p.size, p.size};
    SDL_Rect area{};
    if (SDL_IntersectRect(&dst, &out, &area)) {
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
  rows.finish(again.data(), kW, kW, kH, &several);
  crowd(rows, pictures);
  rows.drop();
  rows.finish(again.data(), kW, kW, kH, &several);
  EXPECT_EQ(again, want);
}

}  // namespace
