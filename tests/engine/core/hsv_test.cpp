#include <gtest/gtest.h>

#include "engine/core/math.h"

namespace {

using engine::Color;
using engine::hsv_to_rgb;

const Color kBlack{0, 0, 0, 1};

void expect_near(Color got, Color want) {
  EXPECT_NEAR(got.r, want.r, 1e-6f);
  EXPECT_NEAR(got.g, want.g, 1e-6f);
  EXPECT_NEAR(got.b, want.b, 1e-6f);
  EXPECT_EQ(got.a, want.a);
}

TEST(Hsv, ConvertsTheWheelWithoutWrapping) {
  struct Case {
    float h, s, v;
    Color want;
  };
  const Case cases[] = {
      {0.0f, 0.8f, 1.0f, {1.0f, 0.2f, 0.2f, 1}},          // red
      {1.0f / 3.0f, 0.8f, 1.0f, {0.2f, 1.0f, 0.2f, 1}},   // green
      {1.0f, 0.8f, 1.0f, {1.0f, 0.2f, 0.2f, 1}},          // one turn: red again (k = 6)
      {1.1f, 0.8f, 1.0f, {1.0f, 0.68f, 0.2f, 1}},         // still a colour (k = 6)
      {-1.0f / 6.0f, 0.8f, 1.0f, {1.0f, 0.2f, 1.0f, 1}},  // magenta (k = -1)
      {-0.1f, 0.8f, 1.0f, {1.0f, 0.2f, 0.68f, 1}},
      {7.0f / 6.0f, 0.8f, 1.0f, kBlack},  // past the end: black, not orange
      {-0.2f, 0.8f, 1.0f, kBlack},
      {12.5f, 0.8f, 1.0f, kBlack},
      {-1e30f, 0.8f, 1.0f, kBlack},
      {0.0f, 0.87f, 1.0f, {1.0f, 0.13f, 0.13f, 1}},
      {5.0f, 0.0f, 0.4f, {0.4f, 0.4f, 0.4f, 1}},  // no saturation: grey whatever the hue
      {0.3f, 0.8f, 0.0f, kBlack},
      {0.0f, 0.5f, 2.0f, {2.0f, 1.0f, 1.0f, 1}},  // channels are not clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "h=" << c.h << " s=" << c.s << " v=" << c.v);
    expect_near(hsv_to_rgb(c.h, c.s, c.v), c.want);
  }
}

TEST(Hsv, ColoursAreEqualWithinASquaredDistanceOf1eMinus10) {
  EXPECT_TRUE(engine::colors_equal(hsv_to_rgb(7.0f / 6.0f, 0.8f, 1.0f), hsv_to_rgb(0, 0, 0)));
  EXPECT_TRUE(engine::colors_equal({0, 0, 0, 1}, {5e-6f, 0, 0, 1}));
  EXPECT_FALSE(engine::colors_equal({0, 0, 0, 1}, {1e-5f, 0, 0, 1}));  // exactly at the bound
  EXPECT_FALSE(engine::colors_equal({0, 0, 0, 1}, {0, 0, 0, 0.99f}));  // alpha counts
  EXPECT_FALSE(engine::colors_equal(hsv_to_rgb(1.1f, 0.8f, 1.0f), {0, 0, 0, 1}));
}

}  // namespace
