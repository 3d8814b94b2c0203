#include <gtest/gtest.h>

#include <string>

#include "engine/render/font_library.h"
#include "engine/render/render_device.h"
#include "tests/engine/render/pixels.h"

namespace {

using engine::Color;
using engine::Vec2;
using namespace engine::render;

const Color kBackground = Color::hex(0x000000);

// The bounding box of every pixel that is not background.
struct Ink {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
  float cx() const { return 0.5f * static_cast<float>(x0 + x1); }
  float cy() const { return 0.5f * static_cast<float>(y0 + y1); }
};

Ink ink(RenderDevice& d) {
  const render_test::Pixels p = render_test::capture(d);
  Ink k;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (p.red(x, y) + p.green(x, y) + p.blue(x, y) < 60) continue;
      ++k.count;
      k.x0 = std::min(k.x0, x);
      k.y0 = std::min(k.y0, y);
      k.x1 = std::max(k.x1, x);
      k.y1 = std::max(k.y1, y);
    }
  }
  return k;
}

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = RenderDevice::create_offscreen(400, 200);
    ASSERT_TRUE(device);
    device->begin_frame(kBackground);
    device->set_screen_space();
  }
  std::unique_ptr<RenderDevice> device;
};

TEST_F(TextTest, DrawsInkInsideItsMeasuredBox) {
  const Vec2 size = device->measure_text("Survived 12.34", 32);
  device->draw_text("Survived 12.34", {20, 30}, 32, Color::white());
  const Ink k = ink(*device);
  ASSERT_GT(k.count, 100);
  EXPECT_GE(k.x0, 20 - 2);
  EXPECT_GE(k.y0, 30 - 2);
  EXPECT_LE(k.x1, 20 + static_cast<int>(size.x) + 2);
  EXPECT_LE(k.y1, 30 + static_cast<int>(size.y) + 2);
  // The ink fills most of the measured width (the box is not just padding).
  EXPECT_GT(static_cast<float>(k.x1 - k.x0), size.x * 0.85f);
}

TEST_F(TextTest, MeasuresScaleWithSizeLengthAndLines) {
  const Vec2 one = device->measure_text("W", 30);
  const Vec2 two = device->measure_text("WW", 30);
  EXPECT_GT(one.x, 10.0f);
  EXPECT_NEAR(two.x, 2 * one.x, 0.5f);
  const Vec2 big = device->measure_text("W", 60);
  EXPECT_NEAR(big.x, 2 * one.x, 1.0f);
  EXPECT_NEAR(big.y, 2 * one.y, 1.0f);
  const Vec2 lines = device->measure_text("WW\nW\n", 30);
  EXPECT_NEAR(lines.x, two.x, 0.5f);
  EXPECT_NEAR(lines.y, 3 * one.y, 0.5f);
  // Bold is wider than regular.
  EXPECT_GT(device->measure_text("KORVAN", 30, FontWeight::Bold).x,
            device->measure_text("KORVAN", 30).x);
  // In world space the size is in world units and so is the answer.
  device->set_view({{0, 0}, 10});  // 20 px per unit
  const Vec2 world = device->measure_text("W", 1.5f);
  EXPECT_NEAR(world.x, one.x / 20.0f, 0.05f);
}

struct AlignCase {
  Align h;
  VAlign v;
  float want_cx, want_cy;  // ink centre relative to the anchor, in text widths/heights
};

TEST_F(TextTest, AlignsAroundTheAnchor) {
  const Vec2 anchor{200, 100};
  for (const AlignCase& c : {AlignCase{Align::Center, VAlign::Middle, 0.0f, 0.0f},
                             AlignCase{Align::Left, VAlign::Top, 0.5f, 0.5f},
                             AlignCase{Align::Right, VAlign::Bottom, -0.5f, -0.5f}}) {
    device->begin_frame(kBackground);
    device->draw_text("HHHH", anchor, 40, Color::white(), c.h, c.v);
    const Ink k = ink(*device);
    const float w = static_cast<float>(k.x1 - k.x0);
    const float h = static_cast<float>(k.y1 - k.y0);
    // Side bearings keep the ink a few pixels inside the advance.
    EXPECT_NEAR(k.cx() - anchor.x, c.want_cx * w, 8.0f) << static_cast<int>(c.h);
    // Capitals sit above the line box's middle: the box also holds descenders.
    EXPECT_NEAR(k.cy() - anchor.y, c.want_cy * h, h * 0.5f) << static_cast<int>(c.v);
  }
}

TEST_F(TextTest, UnknownAndBrokenCharactersDrawABoxAndNeverCrash) {
  const std::string cases[] = {"\xF0\x9F\x98\x80", "\xE2\x82", "\xC0\xAF", "\xFF", "\x01"};
  for (const std::string& s : cases) {
    device->begin_frame(kBackground);
    device->draw_text(s, {10, 10}, 40, Color::white());
    EXPECT_GT(ink(*device).count, 20) << "bytes of length " << s.size();
    EXPECT_GT(device->measure_text(s, 40).x, 0.0f);
  }
  // Latin-1 letters and the game's symbols are in the atlas, not boxed.
  FontLibrary fonts;
  const FontLibrary::Choice c = fonts.choose(FontWeight::Regular, 30);
  ASSERT_NE(c.atlas, nullptr);
  for (char32_t cp : {U'é', U'Ö', U'ß', U'×', U'—', U'…', U'≤', U'→', U'−'}) {
    EXPECT_TRUE(c.atlas->has_glyph(cp)) << static_cast<unsigned>(cp);
  }
  EXPECT_FALSE(c.atlas->has_glyph(U'\U0001F600'));
}

TEST(FontLibrary, ReusesOneAtlasForNearbySizes) {
  FontLibrary fonts;
  const auto a = fonts.choose(FontWeight::Regular, 29.0f);
  const auto b = fonts.choose(FontWeight::Regular, 30.0f);
  const auto bold = fonts.choose(FontWeight::Bold, 30.0f);
  const auto huge = fonts.choose(FontWeight::Regular, 400.0f);
  ASSERT_TRUE(a.atlas && b.atlas && bold.atlas && huge.atlas);
  EXPECT_EQ(a.atlas, b.atlas);
  EXPECT_NE(a.slot, bold.slot);
  EXPECT_NEAR(a.scale * static_cast<float>(a.atlas->pixel_size()), 29.0f, 1e-3f);
  EXPECT_GT(huge.scale, 1.0f);  // beyond the largest atlas: scaled up, not rasterised anew
}

}  // namespace
