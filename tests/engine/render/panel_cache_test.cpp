#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/render_device.h"
#include "tests/engine/render/pixels.h"

namespace {

using engine::Color;
using namespace engine::render;
using render_test::capture;
using render_test::Pixels;

struct Panel {
  Rect rect;
  float radius;
  Color color;
};

// Controls as the interface draws them: opaque buttons, a translucent
// panel over them, a pill, a square corner, over stripes that show blending.
const Panel kPanels[] = {
    {{20, 30, 150, 150}, 42, Color::hex(0x2BB3C9)},
    {{200, 30, 120, 90}, 24, Color::hex(0x212D61)},
    {{10, 100, 330, 60}, 30, Color::hex(0x101830, 0.8f)},
    {{40, 200, 260, 80}, 40, Color::hex(0xC33C6E, 0.5f)},
    {{60, 300, 80, 50}, 0, Color::hex(0xFFFFFF, 0.3f)},
};

Pixels frame(RenderDevice& d) {
  d.begin_frame(Color::hex(0x070B18));
  for (int i = 0; i < 12; ++i)
    d.fill_rect({static_cast<float>(30 * i), 0, 12, 400}, Color::hex(0x405080));
  for (const Panel& p : kPanels) d.fill_rounded_rect(p.rect, p.radius, p.color);
  return capture(d);
}

TEST(PanelCache, CachedPanelsDrawWhatTheTrianglesDraw) {
  auto d = RenderDevice::create_offscreen(360, 400);
  ASSERT_TRUE(d);
  d->set_kept_pictures(false);
  const Pixels want = frame(*d);
  EXPECT_EQ(d->cached_panels(), 0u);
  d->set_kept_pictures(true);
  Pixels got;
  for (int i = 0; i < 3; ++i) got = frame(*d);
  EXPECT_EQ(d->cached_panels(), std::size(kPanels));

  // Only the corners' arcs may differ, by a pixel here and there (a circle
  // against the rasteriser's polygon); straight edges, insides and blending
  // are the same.
  const auto in_a_corner = [](int x, int y) {
    for (const Panel& p : kPanels) {
      const float r = p.radius + 2.0f;
      const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
      const bool left = fx < p.rect.x + r && fx > p.rect.x - 2.0f;
      const bool right = fx > p.rect.x + p.rect.w - r && fx < p.rect.x + p.rect.w + 2.0f;
      const bool top = fy < p.rect.y + r && fy > p.rect.y - 2.0f;
      const bool bottom = fy > p.rect.y + p.rect.h - r && fy < p.rect.y + p.rect.h + 2.0f;
      if ((left || right) && (top || bottom)) return true;
    }
    return false;
  };
  int on_arcs = 0, elsewhere = 0;
  for (int y = 0; y < want.height; ++y) {
    for (int x = 0; x < want.width; ++x) {
      const bool same = std::abs(got.red(x, y) - want.red(x, y)) <= 2 &&
                        std::abs(got.green(x, y) - want.green(x, y)) <= 2 &&
                        std::abs(got.blue(x, y) - want.blue(x, y)) <= 2;
      if (!same) ++(in_a_corner(x, y) ? on_arcs : elsewhere);
    }
  }
  EXPECT_EQ(elsewhere, 0);
  float arcs = 0;
  for (const Panel& p : kPanels) arcs += 0.5f * 3.14159f * p.radius * 4.0f;
  EXPECT_LE(on_arcs, static_cast<int>(0.6f * arcs));
}

TEST(PanelCache, AShapeThatChangesEveryFrameIsNotKept) {
  auto d = RenderDevice::create_offscreen(200, 200);
  ASSERT_TRUE(d);
  for (int i = 0; i < 20; ++i) {
    d->begin_frame(Color::hex(0x000000));
    // A fade: a new colour each frame.
    d->fill_rounded_rect({20, 20, 160, 160}, 30, Color::hex(0xFFFFFF, 0.9f - 0.04f * i));
  }
  EXPECT_EQ(d->cached_panels(), 0u);
}

}  // namespace
