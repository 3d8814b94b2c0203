#include <gtest/gtest.h>

#include <utility>

#include "engine/render/render_device.h"
#include "tests/engine/render/pixels.h"

namespace {

using engine::Color;
using engine::Vec2;
using namespace engine::render;
using render_test::capture;
using render_test::Pixels;

const Color kClear = Color::hex(0x070B18);

// A backdrop with what makes one costly: soft glows (one larger than the
// output), translucent rings and dots over the clear colour. Returns whether the kept picture was
// used.
bool draw_backdrop(RenderDevice& d, std::uint64_t key, Color tint = Color::white()) {
  if (d.begin_cached_backdrop(key)) return true;
  // One glow too large to keep (blended into the picture as it is made).
  d.glow_circle({4.0f, -5.0f}, 9.5f, Color{0.2f, 0.1f * tint.b, 0.3f, 0.55f});
  d.glow_circle({-3.0f, 4.0f}, 4.5f, Color{0.3f * tint.r, 0.2f, 0.6f, 0.6f});
  d.fill_circle({-3.5f, 4.5f}, 2.0f, Color{0.2f, 0.3f * tint.g, 0.5f, 0.8f});
  d.fill_ring({0, 0}, 4.0f, 4.1f, Color{0.4f, 0.8f, 1.0f, 0.5f});
  for (int i = 0; i < 30; ++i)
    d.fill_circle({-9.0f + 0.6f * static_cast<float>(i), -6.0f + 0.4f * static_cast<float>(i)},
                  0.05f, Color{0.9f, 0.9f, 1.0f, 0.3f + 0.02f * static_cast<float>(i)}, 6);
  d.end_cached_backdrop();
  return false;
}

// A frame: the backdrop, then something moving over it.
Pixels frame(RenderDevice& d, View2D view, bool world_layer, bool* cached = nullptr,
             Color tint = Color::white()) {
  d.begin_frame(kClear);
  if (world_layer) d.begin_world_layer();
  d.set_view(view);
  const bool used = draw_backdrop(d, 7, tint);
  if (cached) *cached = used;
  d.fill_circle({1.0f, -1.0f}, 1.5f, Color{1.0f, 0.5f, 0.1f, 0.7f});
  d.glow_circle({2.0f, 2.0f}, 1.0f, Color{0.4f, 1.0f, 0.4f, 0.5f});
  if (world_layer) d.end_world_layer({});
  return capture(d);
}

Pixels direct(RenderDevice& d, View2D view, bool world_layer, Color tint = Color::white()) {
  d.set_kept_pictures(false);
  Pixels p = frame(d, view, world_layer, nullptr, tint);
  d.set_kept_pictures(true);
  return p;
}

TEST(CachedBackdrop, DrawsWhatTheDirectDrawingDrawsFrameAfterFrame) {
  auto d = RenderDevice::create_offscreen(270, 480);
  ASSERT_TRUE(d);
  for (bool world_layer : {false, true}) {
    SCOPED_TRACE(world_layer ? "in the world layer" : "straight to the output");
    const View2D view{{0, 0}, 20};
    const Pixels want = direct(*d, view, world_layer);
    bool cached = true;
    // The first frame draws straight, the second keeps the picture, the
    // third and later only copy it.
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(frame(*d, view, world_layer, &cached).count_different(want, 2), 0);
      EXPECT_EQ(cached, i >= 2);
    }
  }
}

// The copied backdrop replaces every pixel, so the frame's clear under it
// is left out; any frame without that copy still starts from the clear.
TEST(CachedBackdrop, AFrameStartsFromTheClearWhereverTheBackdropIsNotCopied) {
  auto d = RenderDevice::create_offscreen(270, 480);
  ASSERT_TRUE(d);
  const View2D view{{0, 0}, 20};
  for (int i = 0; i < 3; ++i) frame(*d, view, /*world_layer=*/false);
  const auto backdrop_only = [&] {
    d->begin_frame(kClear);
    d->set_view(view);
    const bool copied = draw_backdrop(*d, 7);
    Pixels p = capture(*d);
    return std::pair{copied, std::move(p)};
  };
  const auto [copied, drawn] = backdrop_only();
  EXPECT_TRUE(copied);
  d->set_kept_pictures(false);
  const Pixels want = backdrop_only().second;
  d->set_kept_pictures(true);
  // Nothing of the last frame's circle and glow is left.
  EXPECT_EQ(drawn.count_different(want, 2), 0);

  // A frame of one glow (held and blended by the CPU) and a frame of
  // nothing: the clear colour all round.
  d->begin_frame(kClear);
  d->set_view(view);
  d->glow_circle({2.0f, 2.0f}, 1.0f, Color{0.4f, 1.0f, 0.4f, 0.5f});
  const Pixels glow = capture(*d);
  EXPECT_GT(glow.count_not(kClear, 0), 0);
  EXPECT_LT(glow.count_not(kClear, 0), 270 * 480 / 20);
  d->begin_frame(kClear);
  EXPECT_EQ(capture(*d).count_not(kClear, 0), 0);
  d->begin_frame(kClear);
  d->present();
  EXPECT_EQ(capture(*d).count_not(kClear, 0), 0);
}

TEST(CachedBackdrop, FollowsTheViewTheTintAndTheOutputSize) {
  auto d = RenderDevice::create_offscreen(270, 480);
  ASSERT_TRUE(d);
  bool cached = false;
  const View2D still{{0, 0}, 20};
  for (int i = 0; i < 3; ++i) frame(*d, still, false, &cached);
  ASSERT_TRUE(cached);

  // A shaking camera moves the view by a few pixels every frame: the kept
  // picture is copied shifted by whole pixels, so only edges a fraction of a
  // pixel off may differ from the drawing.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const View2D shaken{{0.05f * static_cast<float>(i + 1), -0.03f * static_cast<float>(i)}, 20};
    const Pixels want = direct(*d, shaken, false);
    EXPECT_LT(frame(*d, shaken, false, &cached).count_different(want, 8), 270 * 480 / 50);
    EXPECT_TRUE(cached);
  }
  // Whole pixels away it is the drawing but for a few pixels that round the
  // other way (the picture has its own origin), and the margin shows what
  // lay beyond the output's edge (the picture reaches past it).
  const View2D by_pixels{{0.5f, -0.25f}, 20};  // 12 and 6 pixels at 24 per unit
  const Pixels by_pixels_drawn = direct(*d, by_pixels, false);
  EXPECT_LT(frame(*d, by_pixels, false, &cached).count_different(by_pixels_drawn, 2),
            270 * 480 / 1000);
  EXPECT_TRUE(cached);
  // A move beyond the margin (a pan) is drawn anew while it goes on.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const View2D panned{{2.0f + static_cast<float>(i), 0}, 20};
    const Pixels want = direct(*d, panned, false);
    EXPECT_EQ(frame(*d, panned, false, &cached).count_different(want, 2), 0);
    EXPECT_FALSE(cached);
  }
  // A shake that never holds still is kept all the same: from its second
  // frame each view is within a shake of the one before.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const float side = i % 2 == 0 ? -1.0f : 1.0f;
    const View2D shaking{
        {5.0f + 0.1f * side * static_cast<float>(i), 0.05f * static_cast<float>(i)}, 20};
    const Pixels want = direct(*d, shaking, false);
    EXPECT_LT(frame(*d, shaking, false, &cached).count_different(want, 8), 270 * 480 / 50);
    EXPECT_EQ(cached, i >= 2);
  }
  // A new tint is a new picture.
  const Color red{1.0f, 0.2f, 0.2f, 1.0f};
  const Pixels tinted = direct(*d, still, false, red);
  for (int i = 0; i < 3; ++i) frame(*d, still, false, &cached);
  ASSERT_TRUE(cached);
  d->begin_frame(kClear);
  d->set_view(still);
  EXPECT_FALSE(draw_backdrop(*d, 8, red));
  d->begin_frame(kClear);
  d->set_view(still);
  EXPECT_FALSE(draw_backdrop(*d, 8, red));
  d->begin_frame(kClear);
  d->set_view(still);
  EXPECT_TRUE(draw_backdrop(*d, 8, red));
  d->fill_circle({1.0f, -1.0f}, 1.5f, Color{1.0f, 0.5f, 0.1f, 0.7f});
  d->glow_circle({2.0f, 2.0f}, 1.0f, Color{0.4f, 1.0f, 0.4f, 0.5f});
  EXPECT_EQ(capture(*d).count_different(tinted, 2), 0);

  // A new output size.
  d->resize_offscreen(300, 400);
  const Pixels resized = direct(*d, still, false);
  for (int i = 0; i < 3; ++i) frame(*d, still, false, &cached);
  EXPECT_TRUE(cached);
  EXPECT_LT(frame(*d, still, false).count_different(resized, 2), 300 * 400 / 1000);
}

TEST(CachedBackdrop, IsNotUsedOverSomethingDrawnBeforeIt) {
  auto d = RenderDevice::create_offscreen(200, 200);
  ASSERT_TRUE(d);
  const View2D view{{0, 0}, 20};
  for (int i = 0; i < 4; ++i) {
    d->begin_frame(kClear);
    d->set_view(view);
    d->fill_rect({-10, -10, 20, 1}, Color::white());  // a strip along the bottom
    EXPECT_FALSE(draw_backdrop(*d, 7));
    EXPECT_GT(capture(*d).red(100, 195), 200);  // still there, under the glows
  }
}

TEST(CachedBackdrop, ItsPanelsLandWhereTheyDoDrawnStraight) {
  // Panels snap to whole output pixels and are copied from the panel cache
  // once kept; inside the kept picture (which reaches past the output's
  // edges) they must land on the same pixels as over the output.
  for (Backend backend : {Backend::Cpu, Backend::Gpu}) {
    SCOPED_TRACE(backend_name(backend));
    auto d = RenderDevice::create_offscreen(270, 480, backend);
    ASSERT_TRUE(d);
    const auto panels = [&] {
      d->fill_rounded_rect({-4.0f, -3.0f, 6.3f, 5.1f}, 0.8f, Color{0.3f, 0.6f, 0.9f, 0.6f});
      d->fill_rounded_rect({-6.0f, 4.0f, 3.0f, 2.0f}, 0.5f, Color{0.9f, 0.4f, 0.2f, 1.0f});
    };
    const auto draw = [&](bool backdrop) {
      d->begin_frame(kClear);
      d->set_view({{0.3f, -0.2f}, 20});
      if (!backdrop) {
        panels();
      } else if (!d->begin_cached_backdrop(11)) {
        panels();
        d->end_cached_backdrop();
      }
      return capture(*d);
    };
    Pixels want;
    for (int i = 0; i < 3; ++i) want = draw(false);
    ASSERT_EQ(d->cached_panels(), 2u);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(draw(true).count_different(want, 2), 0);
    }
  }
}

}  // namespace
