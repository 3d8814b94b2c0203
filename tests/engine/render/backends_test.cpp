// The two backends against each other on a small scene that uses every way
// of drawing the front has: a kept backdrop with a large glow, kept art,
// translucent and opaque shapes, lines, glows of many sizes, text, panels,
// a screen's dim and a card, over a world drawn through the world layer.
// (The ripple is left out: the GPU backend moves a mesh of 24-pixel cells,
// the CPU one a grid of 8, so they approximate the same wave differently;
// effects_test checks each.)
#include <gtest/gtest.h>

#include <array>

#include "engine/render/render_device.h"
#include "tests/engine/render/pixels.h"

namespace {

using engine::Color;
using engine::Vec2;
using namespace engine::render;
using render_test::capture;
using render_test::Pixels;

void scene(RenderDevice& d) {
  d.begin_frame(Color::hex(0x070B18));
  d.begin_world_layer();
  d.set_view({{0, 0}, 12.0f});
  if (!d.begin_cached_backdrop(42)) {
    d.glow_circle({-2, 3}, 14.0f, Color::hex(0x3020A0, 0.5f));
    for (int row = 0; row < 5; ++row) {
      for (int column = 0; column < 6; ++column) {
        d.fill_circle({static_cast<float>(column - 3), static_cast<float>(row * 2 - 5)}, 0.05f,
                      Color::hex(0xA0B0FF, 0.6f));
      }
    }
    d.end_cached_backdrop();
  }
  for (int i = 0; i < 6; ++i) {
    const Vec2 at{static_cast<float>(i) - 2.5f, -2.0f + static_cast<float>(i % 3)};
    if (!d.begin_cached_art(7, at, 0.3f)) {
      d.fill_circle(at, 0.2f, Color::hex(0xFFD040));
      d.fill_ring(at, 0.24f, 0.3f, Color::hex(0xFF6020));
      d.end_cached_art();
    }
    d.glow_circle(at, 0.9f + 0.3f * static_cast<float>(i), Color::hex(0x40FFC0, 0.45f));
  }
  d.fill_polygon(std::array<Vec2, 4>{Vec2{1, 1}, Vec2{3, 2}, Vec2{2.5f, 4}, Vec2{0.5f, 3}},
                 Color::hex(0x60A0FF, 0.7f));
  d.fill_circle({-1.5f, 1.5f}, 1.2f, Color::hex(0xE04060));
  d.draw_line({-3, -4}, {3, 4.5f}, 0.08f, Color::hex(0xFFFFFF, 0.5f));
  d.end_world_layer({});
  d.set_screen_space();
  d.fill_rect({0, 0, 160, 240}, Color::hex(0x000000, 0.3f));
  d.fill_rounded_rect({20, 150, 120, 70}, 12, Color::hex(0x1A2550));
  d.fill_rounded_rect({30, 160, 100, 24}, 8, Color::hex(0x40FFC0, 0.8f));
  d.draw_text("PLAY 120", {80, 172}, 16, Color::white(), Align::Center, VAlign::Middle,
              FontWeight::Bold);
  d.draw_text("hold the centre", {80, 200}, 11, Color::hex(0xA0B0D0));
}

// Draws the scene three times (kept pictures are made on the second) and
// captures the last.
Pixels drawn(RenderDevice& d) {
  for (int i = 0; i < 3; ++i) scene(d);
  return capture(d);
}

TEST(Backends, BothDrawTheSamePixelsWithinTheirRounding) {
  auto cpu = RenderDevice::create_offscreen(160, 240, Backend::Cpu);
  auto gpu = RenderDevice::create_offscreen(160, 240, Backend::Gpu);
  ASSERT_TRUE(cpu && gpu);
  EXPECT_STREQ(cpu->backend_name(), "cpu");
  EXPECT_STREQ(gpu->backend_name(), "gpu");
  const Pixels a = drawn(*cpu), b = drawn(*gpu);
  // The tolerance: the CPU divides by 255 exactly where SDL's blends round
  // down a little, so translucent layers (the dim over everything, the
  // glows) part by a level or two, and that is all: the CPU's fills cover
  // the pixels the renderer's triangles cover, and kept pictures land where
  // the renderer copies them. No pixel more than 4 levels apart, and no
  // more than 1 % more than 2.
  const int n = a.width * a.height;
  EXPECT_EQ(a.count_different(b, 4), 0);
  EXPECT_LE(a.count_different(b, 2), n / 100);
  // And the scene is there: the card, its button and the text over them.
  EXPECT_GT(a.count_not(Color::hex(0x070B18), 12), n / 3);
}

}  // namespace
