#include "engine/render/glow_cache.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using engine::render::GlowCache;
using engine::render::RendererHandle;
using engine::render::SurfaceHandle;

// A software renderer over a small surface, for the cache's textures; made
// before a cache, so the cache's textures go first.
struct SoftwareRenderer {
  SurfaceHandle surface{SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888)};
  RendererHandle handle{SDL_CreateSoftwareRenderer(surface.get())};
};

TEST(GlowCache, SizesRoundToFewBucketsWithinThreePercent) {
  int previous = 0;
  int buckets = 0;
  for (int d = 1; d <= GlowCache::kMaxDiameter; ++d) {
    const int b = GlowCache::bucket(d);
    // The allowed error grows with the size: 2 pixels at d = 100 and 7 at d = 400, by integer
    // division.
    EXPECT_LE(std::abs(b - d), std::max(1, d * 3 / 200 + 1)) << d;
    EXPECT_GE(b, previous) << d;
    buckets += b != previous ? 1 : 0;
    previous = b;
  }
  EXPECT_LT(buckets, 200);
  EXPECT_FLOAT_EQ(GlowCache::falloff(0.0f), 1.0f);
  EXPECT_FLOAT_EQ(GlowCache::falloff(1.0f), 0.0f);
  EXPECT_GT(GlowCache::falloff(0.25f), GlowCache::falloff(0.5f));
}

TEST(GlowCache, ReusesEntriesAndStaysWithinItsCapacity) {
  const SoftwareRenderer target;
  SDL_Renderer* renderer = target.handle.get();
  ASSERT_NE(renderer, nullptr);
  {
    GlowCache cache;
    int actual = 0;
    SDL_Texture* a = cache.get(renderer, 100, SDL_Color{255, 0, 0, 128}, actual);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(actual, GlowCache::bucket(100));
    EXPECT_EQ(cache.get(renderer, 100, SDL_Color{255, 0, 0, 128}, actual), a);
    EXPECT_NE(cache.get(renderer, 100, SDL_Color{255, 0, 0, 127}, actual), a);
    for (int i = 0; i < 2 * GlowCache::kCapacity; ++i) {
      EXPECT_NE(cache.get(renderer, 40, SDL_Color{0, static_cast<Uint8>(i), 0, 255}, actual),
                nullptr);
    }
    EXPECT_LE(cache.size(), static_cast<std::size_t>(GlowCache::kCapacity));
    EXPECT_EQ(
        cache.get(renderer, GlowCache::kMaxDiameter * 2, SDL_Color{255, 255, 255, 255}, actual),
        nullptr);
  }
}

TEST(GlowCache, KeepsFewLargeGlowsAndDropsThemOnRequest) {
  const SoftwareRenderer target;
  SDL_Renderer* renderer = target.handle.get();
  ASSERT_NE(renderer, nullptr);
  {
    GlowCache cache;
    int actual = 0;
    const SDL_Color colour{40, 20, 90, 150};
    const std::uint32_t* pixels = nullptr;
    ASSERT_NE(cache.get(renderer, 60, colour, actual, &pixels), nullptr);
    EXPECT_NE(pixels, nullptr);  // small: its pixels are kept for the CPU blend
    // A backdrop zooming in asks for a new large size every frame: only the
    // latest few stay, the newest among them.
    SDL_Texture* newest = nullptr;
    for (int i = 0; i < 8; ++i) {
      newest = cache.get(renderer, 700 + 40 * i, colour, actual, &pixels);
      ASSERT_NE(newest, nullptr);
      EXPECT_EQ(pixels, nullptr);  // large: only the texture has them
    }
    EXPECT_EQ(cache.size(), 1u + GlowCache::kMaxLarge);
    EXPECT_EQ(cache.get(renderer, 700 + 40 * 7, colour, actual), newest);
    cache.drop_large();
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_NE(cache.get(renderer, 60, colour, actual, &pixels), nullptr);
    EXPECT_NE(pixels, nullptr);
    EXPECT_EQ(cache.size(), 1u);
  }
}

TEST(GlowCache, AGlowBlendedOnTheCpuIsKeptTheSecondTimeAndItsTextureOnlyWhenWanted) {
  const SoftwareRenderer target;
  SDL_Renderer* renderer = target.handle.get();
  ASSERT_NE(renderer, nullptr);
  {
    GlowCache cache;
    int actual = 0;
    const SDL_Color colour{255, 120, 40, 128};
    const std::uint32_t* pixels = nullptr;
    const int* row_start = nullptr;
    // Asked for once: made, handed out, not kept.
    EXPECT_EQ(cache.get(renderer, 80, colour, actual, &pixels, &row_start, false), nullptr);
    ASSERT_NE(pixels, nullptr);
    ASSERT_NE(row_start, nullptr);
    const std::ptrdiff_t area = std::ptrdiff_t{actual} * actual;
    const std::vector<std::uint32_t> once(pixels, pixels + area);
    const std::vector<int> once_rows(row_start, row_start + actual);
    EXPECT_EQ(cache.size(), 0u);
    // Again: kept, with the same pixels.
    EXPECT_EQ(cache.get(renderer, 80, colour, actual, &pixels, &row_start, false), nullptr);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(std::vector<std::uint32_t>(pixels, pixels + area), once);
    EXPECT_EQ(std::vector<int>(row_start, row_start + actual), once_rows);
    const std::uint32_t* kept = pixels;
    // The same glow wanted as a texture later: made then, from the same pixels.
    SDL_Texture* texture = cache.get(renderer, 80, colour, actual, &pixels, &row_start);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(pixels, kept);
    EXPECT_EQ(cache.get(renderer, 80, colour, actual, &pixels, &row_start, false), texture);
    EXPECT_EQ(cache.size(), 1u);
  }
  {
    // A fade: every step another alpha, each asked for once, none kept.
    GlowCache cache;
    int actual = 0;
    const std::uint32_t* pixels = nullptr;
    for (int alpha = 8; alpha < 256; alpha += 8) {
      cache.get(renderer, 300, SDL_Color{111, 243, 255, static_cast<Uint8>(alpha)}, actual, &pixels,
                nullptr, false);
      EXPECT_NE(pixels, nullptr);
    }
    EXPECT_EQ(cache.size(), 0u);
  }
}

}  // namespace
