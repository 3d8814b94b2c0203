#include <gtest/gtest.h>

#include "engine/render/render_device.h"
#include "tests/engine/render/pixels.h"

namespace {

using engine::Color;
using engine::Vec2;
using namespace engine::render;
using render_test::capture;
using render_test::Pixels;

constexpr std::uint64_t kOrb = 7;

// A disc in a ring, as a bullet draws it, kept as a picture per colour.
void orb(RenderDevice& d, Vec2 p, Color core, std::uint64_t key) {
  if (d.begin_cached_art(key, p, 0.21f)) return;
  d.fill_circle(p, 0.14f, core);
  d.fill_ring(p, 0.17f, 0.21f, Color::hex(0xFF9A3C));
  d.end_cached_art();
}

Pixels field(RenderDevice& d, Color core, std::uint64_t key, float view_height = 16.0f) {
  d.begin_frame(Color::hex(0x0A0E1A));
  d.set_view({{0, 0}, view_height});
  d.fill_rect({-4, -1, 8, 2}, Color::hex(0x3050A0));  // something under them
  for (int i = 0; i < 24; ++i) {
    const Vec2 p{-4.3f + 0.37f * static_cast<float>(i), -7.0f + 0.61f * static_cast<float>(i)};
    orb(d, p, core, key);
  }
  return capture(d);
}

TEST(ArtCache, CopiesLookLikeTheArtDrawnStraight) {
  auto d = RenderDevice::create_offscreen(270, 480);
  ASSERT_TRUE(d);
  d->set_kept_pictures(false);
  const Pixels straight = field(*d, Color::hex(0xFFD166), kOrb);
  EXPECT_EQ(d->cached_art(), 0u);
  d->set_kept_pictures(true);
  const Pixels first = field(*d, Color::hex(0xFFD166), kOrb);  // drawn into the picture
  EXPECT_EQ(d->cached_art(), 1u);
  const Pixels again = field(*d, Color::hex(0xFFD166), kOrb);  // copied
  EXPECT_EQ(again.count_different(first, 0), 0);
  // Placed to the nearest pixel, so only edge pixels may differ.
  const int art_pixels = straight.count_not(Color::hex(0x0A0E1A), 4);
  EXPECT_GT(art_pixels, 24 * 100);
  EXPECT_LT(again.count_different(straight), art_pixels / 4);
}

TEST(ArtCache, ANewColourOrScaleIsANewPicture) {
  auto d = RenderDevice::create_offscreen(270, 480);
  ASSERT_TRUE(d);
  field(*d, Color::hex(0xFFD166), kOrb);
  // The caller's key follows the colour: the orbs turn red, none stay amber.
  const Pixels red = field(*d, Color::hex(0xFF0000), kOrb ^ 0xFF0000);
  EXPECT_EQ(d->cached_art(), 2u);
  d->set_kept_pictures(false);
  EXPECT_LT(red.count_different(field(*d, Color::hex(0xFF0000), kOrb ^ 0xFF0000)),
            red.count_not(Color::hex(0x0A0E1A), 4) / 4);
  d->set_kept_pictures(true);
  // Zoomed in, the same key is drawn anew at its new size, not stretched.
  const Pixels zoomed = field(*d, Color::hex(0xFF0000), kOrb ^ 0xFF0000, 8.0f);
  EXPECT_EQ(d->cached_art(), 3u);
  d->set_kept_pictures(false);
  const Pixels zoomed_straight = field(*d, Color::hex(0xFF0000), kOrb ^ 0xFF0000, 8.0f);
  EXPECT_LT(zoomed.count_different(zoomed_straight),
            zoomed_straight.count_not(Color::hex(0x0A0E1A), 4) / 4);
}

TEST(ArtCache, UnderALocalTransformOrInsideAnotherPictureArtIsDrawnStraight) {
  auto d = RenderDevice::create_offscreen(120, 120);
  ASSERT_TRUE(d);
  d->begin_frame(Color::hex(0x000000));
  d->set_view({{0, 0}, 4.0f});
  {
    LocalTransform t(*d, engine::render::Transform2D{{0.5f, 0}, 0.0f, {2, 2}});
    EXPECT_FALSE(d->begin_cached_art(kOrb, {0, 0}, 0.2f));
    d->end_cached_art();  // nothing to end: harmless
  }
  EXPECT_FALSE(d->begin_cached_art(kOrb, {0, 0}, 0.2f));  // now recording
  EXPECT_FALSE(d->begin_cached_art(kOrb + 1, {0, 0}, 0.1f));
  d->fill_circle({0, 0}, 0.2f, Color::white());
  d->end_cached_art();
  EXPECT_EQ(d->cached_art(), 1u);
  EXPECT_EQ(capture(*d).red(60, 60), 255);
}

}  // namespace
