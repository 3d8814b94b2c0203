#include <gtest/gtest.h>

#include "engine/render/render_device.h"
#include "tests/engine/render/pixels.h"

namespace {

using engine::Color;
using namespace engine::render;
using render_test::capture;
using render_test::Pixels;

// Glows of several sizes, some over the output's edges, over shapes and
// each other, as a crowd of ships and bullets draws them.
Pixels crowd(RenderDevice& d) {
  d.begin_frame(Color::hex(0x070B18));
  d.fill_rect({0, 0, 120, 300}, Color::hex(0x3050A0));
  const Color colours[] = {Color::hex(0xFF4080, 0.25f), Color::hex(0x40FFC0, 0.45f),
                           Color::hex(0xFFD040, 0.5f)};
  for (int i = 0; i < 12; ++i) {
    const float x = static_cast<float>((i * 37) % 260) - 20.0f;
    const float y = static_cast<float>((i * 53) % 340) - 20.0f;
    d.glow_circle({x, y}, 8.0f + static_cast<float>(i % 5) * 14.0f, colours[i % 3]);
  }
  return capture(d);
}

TEST(GlowBlend, BlendingOnTheCpuDrawsWhatSdlsCopyDraws) {
  auto d = RenderDevice::create_offscreen(240, 300);
  ASSERT_TRUE(d);
  d->set_cpu_blend_enabled(false);
  const Pixels want = crowd(*d);
  d->set_cpu_blend_enabled(true);
  const Pixels got = crowd(*d);
  // SDL's blend rounds down a little; this one divides by 255 exactly, so
  // where several glows overlap the two may part by a few levels.
  EXPECT_EQ(got.count_different(want, 8), 0);
  // And the glows are there at all.
  EXPECT_GT(want.count_not(Color::hex(0x070B18), 4), 3000);
}

}  // namespace
