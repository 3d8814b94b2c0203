#include <gtest/gtest.h>

#include <random>

#include "engine/render/blend.h"
#include "engine/render/render_device.h"
#include "tests/engine/render/pixels.h"

namespace {

using engine::Color;
using namespace engine::render;
using render_test::capture;
using render_test::Pixels;

// Glows of several sizes, some over the output's edges, over shapes and
// each other, as a crowd of ships and bullets draws them, over a glow too
// large to keep its pixels (a backdrop's, blended as its rows are made).
Pixels crowd(RenderDevice& d) {
  d.begin_frame(Color::hex(0x070B18));
  d.fill_rect({0, 0, 120, 300}, Color::hex(0x3050A0));
  d.glow_circle({150, 110}, 260.0f, Color::hex(0x6030A0, 0.6f));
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
  auto gpu = RenderDevice::create_offscreen(240, 300, Backend::Gpu);
  ASSERT_TRUE(d && gpu);
  const Pixels want = crowd(*gpu);
  const Pixels got = crowd(*d);
  // SDL's blend rounds down a little; this one divides by 255 exactly, so
  // where several glows overlap the two may part by a few levels.
  EXPECT_EQ(got.count_different(want, 8), 0);
  // And the glows are there at all.
  EXPECT_GT(want.count_not(Color::hex(0x070B18), 4), 3000);
}

TEST(GlowBlend, SeveralPixelsAtATimeBlendExactlyAsOneByOne) {
  // Every alpha, the clear and opaque ends among them, over random outputs,
  // in spans of every length and start so the tail and odd offsets show up.
  std::mt19937 random(7);
  std::vector<std::uint32_t> source(4096), out(4096);
  for (std::size_t i = 0; i < source.size(); ++i) {
    const std::uint32_t alpha = i < 256 ? static_cast<std::uint32_t>(i) : random() & 0xFFu;
    source[i] = (alpha << 24) | (random() & 0xFFFFFFu);
    out[i] = static_cast<std::uint32_t>(random());
  }
  for (std::size_t i = 512; i < 640; ++i) source[i] &= 0x00FFFFFFu;  // a clear run
  // Each register width this CPU has, against the reference.
  for (const BlendWidth width :
       {BlendWidth::kScalar, BlendWidth::kSse2, BlendWidth::kAvx2, BlendWidth::kAvx512}) {
    if (!cpu_has(width)) continue;
    SCOPED_TRACE(testing::Message() << "width " << static_cast<int>(width));
    for (int start = 0; start < 5; ++start) {
      for (const int count : {0, 1, 3, 4, 5, 7, 8, 13, 15, 16, 17, 31, 4000}) {
        std::vector<std::uint32_t> fast = out, slow = out;
        blend_span_with(width, source.data() + start, fast.data() + start, count);
        blend_span_one_by_one(source.data() + start, slow.data() + start, count);
        ASSERT_EQ(fast, slow) << "start " << start << " count " << count;
      }
    }
    // A span of one pixel filled is that pixel's span blended.
    for (const std::uint32_t pixel :
         {0x00FF8040u, 0x01FF8040u, 0x80FFFFFFu, 0xC0406080u, 0xFF102030u}) {
      for (const int count : {1, 7, 8, 13, 15, 16, 17, 300}) {
        const std::vector<std::uint32_t> span(static_cast<std::size_t>(count), pixel);
        std::vector<std::uint32_t> fast = out, slow = out;
        blend_fill_with(width, pixel, fast.data() + 3, count);
        blend_span_one_by_one(span.data(), slow.data() + 3, count);
        ASSERT_EQ(fast, slow) << std::hex << pixel << std::dec << " count " << count;
      }
    }
  }
  // One worked pixel: half-transparent white over opaque black.
  std::uint32_t d = 0xFF000000u;
  const std::uint32_t s = 0x80FFFFFFu;
  blend_span_one_by_one(&s, &d, 1);
  EXPECT_EQ(d, 0xFF808080u);
}

}  // namespace
