#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "engine/render/blend.h"
#include "engine/render/render_device.h"
#include "tests/engine/render/pixels.h"

namespace {

using engine::Color;
using engine::Vec2;
using namespace engine::render;
using render_test::capture;
using render_test::Pixels;

// A toothed outline (not convex) turned by `degrees`, as the large enemy's gear.
Pixels gear(RenderDevice& d, float degrees) {
  d.begin_frame(Color::hex(0x070B18));
  std::array<Vec2, 12> points;
  for (int i = 0; i < 12; ++i) {
    points[static_cast<std::size_t>(i)] =
        Vec2{60.0f, 60.0f} +
        engine::rotate({0.0f, i % 2 == 0 ? 50.0f : 39.0f}, degrees + 30.0f * i);
  }
  d.fill_polygon(points, Color::hex(0x8F4A12));
  // And a convex one beside it, in a colour of its own.
  const std::array<Vec2, 4> dart{Vec2{130, 20}, Vec2{150, 60}, Vec2{130, 100}, Vec2{110, 60}};
  d.fill_polygon(dart, Color::hex(0xFFD040));
  return capture(d);
}

// Pixels of `got` whose colour `want` has nowhere within one pixel: a shape
// whose edges moved by a pixel shows none, a hole or an extra patch does.
int misplaced(const Pixels& got, const Pixels& want) {
  int n = 0;
  for (int y = 0; y < got.height; ++y) {
    for (int x = 0; x < got.width; ++x) {
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy) {
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int u = x + dx, v = y + dy;
          if (u < 0 || v < 0 || u >= got.width || v >= got.height) continue;
          near = std::abs(got.red(x, y) - want.red(u, v)) <= 8 &&
                 std::abs(got.green(x, y) - want.green(u, v)) <= 8 &&
                 std::abs(got.blue(x, y) - want.blue(u, v)) <= 8;
        }
      }
      if (!near) ++n;
    }
  }
  return n;
}

TEST(CpuFill, OutlinesFilledByRowsCoverWhatTheRenderersTrianglesCover) {
  auto d = RenderDevice::create_offscreen(160, 120);
  auto gpu = RenderDevice::create_offscreen(160, 120, Backend::Gpu);
  ASSERT_TRUE(d && gpu);
  for (const float degrees : {0.0f, 7.5f, 33.0f, 90.0f, 211.0f}) {
    const Pixels want = gear(*gpu, degrees);
    const Pixels got = gear(*d, degrees);
    // The renderer's edges round a little differently: pixels along them
    // may go either way, and nothing else.
    EXPECT_EQ(misplaced(got, want), 0) << degrees << " degrees";
    EXPECT_EQ(misplaced(want, got), 0) << degrees << " degrees";
    EXPECT_LE(got.count_different(want, 8), 250) << degrees << " degrees";
    EXPECT_GT(want.count_not(Color::hex(0x070B18), 8), 6000) << degrees << " degrees";
  }
}

// Discs and a dart apart from each other over the backdrop's colour, as an
// explosion's sparks fade over the arena; in `alpha`, or opaque.
Pixels sparks(RenderDevice& d, float alpha) {
  d.begin_frame(Color::hex(0x070B18));
  const Color colours[] = {Color::hex(0xFF4080, alpha), Color::hex(0x40FFC0, alpha),
                           Color::hex(0xFFD040, alpha)};
  for (int i = 0; i < 12; ++i) {
    const int column = i % 4, row = i / 4;
    const Vec2 at{14.0f + static_cast<float>(column) * 30.0f,
                  16.0f + static_cast<float>(row) * 36.0f};
    d.fill_circle(at, 3.0f + static_cast<float>(i % 5) * 2.5f, colours[i % 3], i % 3 == 0 ? 6 : 0);
  }
  const std::array<Vec2, 4> dart{Vec2{140, 20}, Vec2{156, 60}, Vec2{140, 100}, Vec2{124, 60}};
  d.fill_polygon(dart, Color::hex(0x40A0FF, alpha));
  return capture(d);
}

TEST(CpuFill, TranslucentShapesBlendTheirColourOverWhatTheyCover) {
  auto d = RenderDevice::create_offscreen(160, 120);
  auto gpu = RenderDevice::create_offscreen(160, 120, Backend::Gpu);
  ASSERT_TRUE(d && gpu);
  const std::uint32_t backdrop = 0xFF070B18u;
  for (const float alpha : {0.05f, 0.3f, 0.55f, 0.8f}) {
    SCOPED_TRACE(testing::Message() << "alpha " << alpha);
    const Pixels opaque = sparks(*d, 1.0f);
    const Pixels got = sparks(*d, alpha);
    // The pixels an opaque shape covers, each the shape's colour blended
    // over the backdrop as a glow's pixel would be.
    const auto a = static_cast<std::uint32_t>(to_byte(alpha)) << 24;
    int covered = 0;
    for (int y = 0; y < got.height; ++y) {
      for (int x = 0; x < got.width; ++x) {
        const std::uint32_t colour = (static_cast<std::uint32_t>(opaque.red(x, y)) << 16) |
                                     (static_cast<std::uint32_t>(opaque.green(x, y)) << 8) |
                                     static_cast<std::uint32_t>(opaque.blue(x, y));
        std::uint32_t want = backdrop;
        if (colour != (backdrop & 0xFFFFFFu)) {
          const std::uint32_t source = a | colour;
          blend_span_one_by_one(&source, &want, 1);
          ++covered;
        }
        const std::uint32_t shown = (static_cast<std::uint32_t>(got.red(x, y)) << 16) |
                                    (static_cast<std::uint32_t>(got.green(x, y)) << 8) |
                                    static_cast<std::uint32_t>(got.blue(x, y));
        ASSERT_EQ(shown, want & 0xFFFFFFu) << "at " << x << "," << y;
      }
    }
    EXPECT_GT(covered, 1500);
    // And the renderer's own translucent triangles give about the same:
    // they round a little lower, and blend the pixels along the seams
    // between the triangles of a fan twice.
    const Pixels renderer = sparks(*gpu, alpha);
    EXPECT_LE(got.count_different(renderer, 8), covered / 10);
  }
}

// A backdrop of a few colours, then `draw` over it.
template <class Draw>
Pixels over_backdrop(RenderDevice& d, Draw draw) {
  d.begin_frame(Color::hex(0x070B18));
  d.set_screen_space();
  d.fill_polygon(std::array<Vec2, 3>{Vec2{0, 0}, Vec2{320, 40}, Vec2{60, 300}},
                 Color::hex(0x3C8FD0));
  d.fill_circle({230, 190}, 70, Color::hex(0xE0A030));
  draw(d);
  return capture(d);
}

TEST(CpuFill, LargeRectanglesAndCardsMatchTheRenderersPixels) {
  auto d = RenderDevice::create_offscreen(320, 300);
  auto gpu = RenderDevice::create_offscreen(320, 300, Backend::Gpu);
  ASSERT_TRUE(d && gpu);
  gpu->set_kept_pictures(false);
  struct Case {
    const char* what;
    Rect rect;
    Color color;
    float radius;  // < 0: a plain rectangle
  };
  const Case cases[] = {
      {"a screen's dim", {0, 0, 320, 300}, Color::hex(0x000000, 0.78f), -1},
      {"off the edges, in fractions",
       {-20.4f, 10.6f, 400.2f, 270.3f},
       Color::hex(0x203060, 0.5f),
       -1},
      {"nearly clear", {15, 12, 290, 270}, Color::hex(0xFFFFFF, 0.05f), -1},
      {"opaque", {15.5f, 12.5f, 290, 270}, Color::hex(0x101834), -1},
      {"an opaque card", {12, 14, 296, 272}, Color::hex(0x101834), 24},
      {"a card past the edge", {-30, 40, 300, 300}, Color::hex(0x1A2550), 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto draw = [&c](RenderDevice& dev) {
      if (c.radius < 0)
        dev.fill_rect(c.rect, c.color);
      else
        dev.fill_rounded_rect(c.rect, c.radius, c.color);
    };
    const Pixels want = over_backdrop(*gpu, draw);
    const Pixels got = over_backdrop(*d, draw);
    // The renderer's triangles round a fractional edge unevenly along it and
    // a card's corners a little differently: a few stray pixels there, no
    // patch. The blend itself may differ by a step of rounding.
    EXPECT_LE(misplaced(got, want), 40);
    EXPECT_LE(misplaced(want, got), 40);
    EXPECT_LE(got.count_different(want, 2), 1200);
    EXPECT_GT(want.count_different(over_backdrop(*d, [](RenderDevice&) {}), 8), 20000)
        << "the shape shows";
  }
}

}  // namespace
