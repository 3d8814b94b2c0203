/*
 * Checks the mapping between world units and output pixels for several output shapes and cameras.
 * Each case derives the expected scale from the output's height, then tests the centre, the edges
 * and the way back from pixels to world.
 */
#include "engine/render/view_mapping.h"

#include <gtest/gtest.h>

namespace {

using engine::Vec2;
using engine::render::View2D;
using engine::render::ViewMapping;

struct ViewCase {
  const char* name;
  Vec2 output;
  View2D view;
};

class ViewMappingTest : public ::testing::TestWithParam<ViewCase> {};

TEST_P(ViewMappingTest, MapsTheViewOntoTheOutput) {
  const ViewCase& c = GetParam();
  const ViewMapping m{c.view, c.output};
  // Height alone sets the scale: portrait shows 16 units on 1920 pixels, which is 120 pixels per
  // unit on both axes.
  const float ppu = c.output.y / c.view.height_units;
  EXPECT_FLOAT_EQ(m.pixels_per_unit(), ppu);

  // The view's centre lands on the output's centre.
  const Vec2 centre = m.world_to_pixel(c.view.center);
  EXPECT_NEAR(centre.x, c.output.x / 2, 1e-3f);
  EXPECT_NEAR(centre.y, c.output.y / 2, 1e-3f);

  // The height shows height_units; world y up is screen y down.
  const Vec2 top = m.world_to_pixel(c.view.center + Vec2{0, c.view.height_units / 2});
  EXPECT_NEAR(top.y, 0.0f, 1e-3f);
  const Vec2 right = m.world_to_pixel(c.view.center + Vec2{1, 0});
  EXPECT_NEAR(right.x - centre.x, ppu, 1e-3f);

  // The width follows the aspect.
  const auto visible = m.visible_world();
  EXPECT_NEAR(visible.h, c.view.height_units, 1e-4f);
  // For portrait this gives 16 * 1080 / 1920 = 9 units of width.
  EXPECT_NEAR(visible.w, c.view.height_units * c.output.x / c.output.y, 1e-4f);
  // The visible rectangle's x and y are its lower left corner in the world, so they land at the
  // left edge and the bottom row of the output, where pixel y is largest.
  EXPECT_NEAR(m.world_to_pixel({visible.x, visible.y}).x, 0.0f, 1e-2f);
  EXPECT_NEAR(m.world_to_pixel({visible.x, visible.y}).y, c.output.y, 1e-2f);

  // pixel_to_world undoes world_to_pixel.
  for (Vec2 p : {Vec2{0, 0}, Vec2{3.5f, -7.25f}, Vec2{-100, 42}}) {
    const Vec2 back = m.pixel_to_world(m.world_to_pixel(p));
    EXPECT_NEAR(back.x, p.x, 1e-3f);
    EXPECT_NEAR(back.y, p.y, 1e-3f);
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, ViewMappingTest,
                         ::testing::Values(ViewCase{"portrait", {1080, 1920}, {{0, 0}, 16}},
                                           ViewCase{"landscape", {1920, 1080}, {{0, 0}, 12}},
                                           ViewCase{"offcentre", {540, 960}, {{2.5f, -4}, 10}},
                                           ViewCase{"tiny", {7, 3}, {{-1, 1}, 0.5f}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A height of zero would make the scale 100 / 0, and the way back would divide by that scale. Both
// directions must still give finite numbers.
TEST(ViewMapping, ADegenerateViewStaysFinite) {
  const ViewMapping m{View2D{{0, 0}, 0.0f}, {100, 100}};
  const Vec2 p = m.world_to_pixel({1, 1});
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  const Vec2 w = m.pixel_to_world({10, 10});
  EXPECT_TRUE(std::isfinite(w.x) && std::isfinite(w.y));
}

}  // namespace
