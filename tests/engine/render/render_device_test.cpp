/*
 * Draws small scenes on offscreen devices and reads single pixels back to check where shapes, text
 * and glows land. A scene begins a frame, picks world or screen space, draws, and then reads. The
 * expected pixels are worked out from the view's scale, and lie a little inside or outside an edge
 * so its exact rounding does not decide the result. Other tests watch allocations, resizing,
 * repeated creation and a window that cannot open.
 */
#include "engine/render/render_device.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/core/log.h"
#include "engine/render/shapes.h"
#include "tests/engine/render/pixels.h"
#include "tests/support/alloc_counter.h"

namespace {

using engine::Color;
using engine::Vec2;
using namespace engine::render;
using render_test::capture;

// Differs from black by more than the tolerance of `near` (0x10 is about 0.063), so a pixel left
// black does not pass for background.
const Color kBackground = Color::hex(0x102030);
const Color kRed = Color::hex(0xFF0000);

// Compares red, green and blue separately and ignores alpha. The default tolerance lets a channel
// be 7 levels of 255 off (0.027) but not 8 (0.031).
bool near(Color c, Color want, float tolerance = 0.03f) {
  return std::abs(c.r - want.r) <= tolerance && std::abs(c.g - want.g) <= tolerance &&
         std::abs(c.b - want.b) <= tolerance;
}

// An output size with the view shown on it. The cases used below all come to 20 pixels a unit
// (320/16, 180/9, 200/10), so only the output's shape and the view's centre vary.
struct CircleCase {
  const char* name;
  int width, height;
  View2D view;
};

class CircleAtViewCentre : public ::testing::TestWithParam<CircleCase> {};

TEST_P(CircleAtViewCentre, IsDrawnAtThePixelCentreWithItsRadius) {
  const CircleCase& c = GetParam();
  auto device = RenderDevice::create_offscreen(c.width, c.height);
  ASSERT_TRUE(device);
  device->begin_frame(kBackground);
  device->set_view(c.view);
  const float radius = 2.0f;
  device->fill_circle(c.view.center, radius, kRed);

  // The scale comes from the height alone: a radius of 2 gives 2 * 320 / 16 = 40 pixels, whatever
  // the width.
  const float r_px = radius * static_cast<float>(c.height) / c.view.height_units;
  const int cx = c.width / 2;
  const int cy = c.height / 2;
  // Three pixels of margin on either side of the rim: with a radius of 40 the samples lie 37 and
  // 43 pixels from the centre.
  const int inside = static_cast<int>(r_px) - 3;
  const int outside = static_cast<int>(r_px) + 3;
  EXPECT_TRUE(near(device->read_pixel(cx, cy), kRed));
  // All four directions are tried, so a circle stretched along one axis or shifted off centre
  // fails.
  for (auto [dx, dy] : std::array<std::pair<int, int>, 4>{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}}) {
    EXPECT_TRUE(near(device->read_pixel(cx + dx * inside, cy + dy * inside), kRed))
        << dx << "," << dy;
    EXPECT_TRUE(near(device->read_pixel(cx + dx * outside, cy + dy * outside), kBackground))
        << dx << "," << dy;
  }
}

// The case's name becomes part of the test's name, so it must be unique and hold no spaces or
// dashes.
INSTANTIATE_TEST_SUITE_P(Outputs, CircleAtViewCentre,
                         ::testing::Values(CircleCase{"portrait", 180, 320, {{0, 0}, 16}},
                                           CircleCase{"landscape", 320, 180, {{0, 0}, 9}},
                                           CircleCase{"movedview", 200, 200, {{5, -3}, 10}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RenderDevice, WorldYPointsUpAndScreenSpaceIsInPixels) {
  auto device = RenderDevice::create_offscreen(100, 200);
  ASSERT_TRUE(device);
  device->begin_frame(kBackground);
  device->set_view({{0, 0}, 20});  // 10 px per unit
  device->fill_circle({0, 5}, 1.0f, kRed);
  EXPECT_TRUE(near(device->read_pixel(50, 50), kRed));  // 5 units above centre
  EXPECT_TRUE(near(device->read_pixel(50, 150), kBackground));
  EXPECT_EQ(device->world_to_pixel({0, 5}), (Vec2{50, 50}));

  device->set_screen_space();
  // Screen y runs down from the top, so this covers x 10 to 30 and y 160 to 170. Pixel (29, 169)
  // is the last one inside, while 31 and 171 are just past the edges.
  device->fill_rect({10, 160, 20, 10}, Color::hex(0x00FF00));
  EXPECT_TRUE(near(device->read_pixel(12, 162), Color::hex(0x00FF00)));
  EXPECT_TRUE(near(device->read_pixel(29, 169), Color::hex(0x00FF00)));
  EXPECT_TRUE(near(device->read_pixel(31, 165), kBackground));
  EXPECT_TRUE(near(device->read_pixel(12, 171), kBackground));
}

TEST(RenderDevice, LocalTransformPlacesTurnsAndScalesArt) {
  auto device = RenderDevice::create_offscreen(200, 200);
  ASSERT_TRUE(device);
  device->begin_frame(kBackground);
  device->set_view({{0, 0}, 20});
  // A thin bar along local +x, placed at (3, 0), turned a quarter turn and doubled.
  {
    // The transform lasts as long as this object, which is why it has a block of its own: it must
    // be gone before the check that none is set.
    LocalTransform t(*device, Transform2D{{3, 0}, 90.0f, {2, 2}});
    device->fill_rect({0, -0.25f, 2, 0.5f}, kRed);
  }
  EXPECT_EQ(device->local_transform(), nullptr);
  // Turned to world +y, 4 units long from (3, 0): pixel x 130, y 100 down to 60.
  EXPECT_TRUE(near(device->read_pixel(130, 65), kRed));
  // The bar is 0.5 * 2 = 1 unit thick, so it covers pixel x 125 to 135. Without the doubling it
  // would end at y 80, and the sample at y 65 would miss it.
  EXPECT_TRUE(near(device->read_pixel(130, 95), kRed));
  // A bar that was scaled but not turned would cover this pixel, as it would run from x 130 to 170
  // around y 100.
  EXPECT_TRUE(near(device->read_pixel(150, 98), kBackground));
  EXPECT_TRUE(near(device->read_pixel(130, 50), kBackground));
}

TEST(RenderDevice, PrimitivesFillWhereTheirShapesAre) {
  auto device = RenderDevice::create_offscreen(200, 200);
  ASSERT_TRUE(device);
  device->begin_frame(kBackground);
  device->set_screen_space();
  const Color green = Color::hex(0x00FF00);
  device->fill_ring({50, 50}, 20, 30, green);
  const std::array<Vec2, 3> tri = {Vec2{120, 20}, Vec2{180, 20}, Vec2{150, 80}};
  device->fill_polygon(tri, green);
  device->fill_rounded_rect({20, 120, 60, 40}, 15, green);
  device->draw_line({120, 150}, {190, 150}, 6, green);

  // 25 pixels from the centre, between the radii of 20 and 30.
  EXPECT_TRUE(near(device->read_pixel(75, 50), green));        // in the band
  EXPECT_TRUE(near(device->read_pixel(50, 50), kBackground));  // the hole
  EXPECT_TRUE(near(device->read_pixel(150, 40), green));
  // Inside the triangle's bounding box but outside its slanted side, which is at x 145 on this
  // row.
  EXPECT_TRUE(near(device->read_pixel(125, 70), kBackground));
  EXPECT_TRUE(near(device->read_pixel(50, 140), green));
  // The corner's arc is centred on (35, 135) with radius 15, and this pixel is about 19 away from
  // there.
  EXPECT_TRUE(near(device->read_pixel(21, 121), kBackground));  // rounded-off corner
  EXPECT_TRUE(near(device->read_pixel(150, 150), green));
  EXPECT_TRUE(near(device->read_pixel(150, 156), kBackground));
}

TEST(RenderDevice, OutlinesCloseOnlyWhenAskedAndCirclesTakeTheirSides) {
  // Both backends have to give the same answers, so the whole scene runs on each.
  for (Backend backend : {Backend::Cpu, Backend::Gpu}) {
    SCOPED_TRACE(backend_name(backend));
    auto device = RenderDevice::create_offscreen(200, 200, backend);
    ASSERT_TRUE(device);
    const Color green = Color::hex(0x00FF00);
    const std::array<Vec2, 3> corner = {Vec2{20, 20}, Vec2{100, 20}, Vec2{100, 100}};
    for (bool closed : {false, true}) {
      SCOPED_TRACE(closed ? "closed" : "open");
      // Starting the frame again clears the open outline, so each pass sees only its own drawing.
      device->begin_frame(kBackground);
      device->set_screen_space();
      device->stroke_polyline(corner, 4, green, closed);
      // A triangle of three sides: its corners lie on the circle of radius 40.
      device->fill_circle({150, 150}, 40, green, 3);
      EXPECT_TRUE(near(device->read_pixel(60, 20), green));   // first side
      EXPECT_TRUE(near(device->read_pixel(100, 60), green));  // second side
      // The side back to the start, only when closed.
      EXPECT_EQ(near(device->read_pixel(60, 60), green), closed);
      EXPECT_TRUE(near(device->read_pixel(150, 150), green));
      EXPECT_TRUE(near(device->read_pixel(150, 185), green));  // towards the corner at the bottom
      // With a corner at the bottom, the opposite side lies half the radius above the centre, at y
      // 130. This pixel is 5 above that side, yet only 25 from the centre.
      EXPECT_TRUE(near(device->read_pixel(150, 125), kBackground));  // a disc would cover it
    }
  }
}

TEST(RenderDevice, GlowFadesFromItsColourToNothing) {
  auto device = RenderDevice::create_offscreen(200, 200);
  ASSERT_TRUE(device);
  const Color black = Color::hex(0x000000);
  device->begin_frame(black);
  device->set_screen_space();
  device->glow_circle({100, 100}, 80, Color::white());
  // Over black, the red channel of a white glow is its strength. The samples lie at none, half and
  // 75/80 of the radius, and the last check is 5 pixels beyond it.
  const float centre = device->read_pixel(100, 100).r;
  const float middle = device->read_pixel(140, 100).r;
  const float edge = device->read_pixel(175, 100).r;
  EXPECT_GT(centre, 0.9f);
  EXPECT_LT(middle, centre);
  EXPECT_GT(middle, 0.1f);
  EXPECT_LT(edge, middle);
  EXPECT_TRUE(near(device->read_pixel(100, 185), black));
}

TEST(RenderDevice, TrianglesFromTheShapesLibraryAreDrawnAndTornListsAreCut) {
  auto device = RenderDevice::create_offscreen(100, 100);
  ASSERT_TRUE(device);
  device->begin_frame(kBackground);
  device->set_screen_space();
  std::vector<Vertex> v;
  shapes::append_star(v, {50, 50}, 40, 15, 5, kRed);
  v.push_back({{0, 0}, kRed});  // a stray vertex is ignored, not drawn from garbage
  device->fill_triangles(v);
  EXPECT_TRUE(near(device->read_pixel(50, 50), kRed));
  // Close to the stray vertex at the origin, where a triangle made with it would show.
  EXPECT_TRUE(near(device->read_pixel(2, 2), kBackground));
}

TEST(RenderDevice, DrawingAllocatesNothingOnceWarm) {
  auto device = RenderDevice::create_offscreen(320, 480);
  ASSERT_TRUE(device);
  std::vector<Vertex> star;
  shapes::append_star(star, {0, 0}, 1, 0.4f, 5, kRed);
  const std::array<Vec2, 4> quad = {Vec2{-1, -1}, Vec2{1, -1}, Vec2{1, 1}, Vec2{-1, 1}};
  // A fixed buffer, like the star and the quad made beforehand, keeps the frame's own code from
  // allocating, so what is counted comes from the device's calls.
  char label[32];
  const auto frame = [&](int n) {
    device->begin_frame(kBackground);
    device->set_view({{0, 0}, 16});
    for (int i = 0; i < 20; ++i) {
      const int column = i % 5, row = i / 5;
      const Vec2 p{static_cast<float>(column) - 2.0f, static_cast<float>(row) - 2.0f};
      device->glow_circle(p, 0.8f, Color::hex(0x40C0FF, 0.5f));
      device->fill_circle(p, 0.3f + 0.01f * static_cast<float>(n % 7), Color::hex(0x40C0FF));
      device->fill_ring(p, 0.4f, 0.45f, Color::white());
      // Declared after the glow, circle and ring, so it turns only the polygon and the star, and
      // it ends with each pass before the next glow is drawn.
      LocalTransform t(*device, Transform2D{p, static_cast<float>(n * 3 + i), {0.3f, 0.3f}});
      device->fill_polygon(quad, kRed);
      device->fill_triangles(star);
    }
    device->set_screen_space();
    std::snprintf(label, sizeof label, "%d.%02d", n / 60, n % 60);
    device->draw_text(label, {160, 20}, 28.0f + static_cast<float>(n % 5), Color::white(),
                      Align::Center);
    device->measure_text(label, 20.0f);
  };
  // Warm-up builds the atlases of every size the label passes through.
  for (int n = 0; n < 5; ++n) frame(n);
  // Text sizes repeat every five frames, 28 to 32, so the warm-up has met them all. The counted
  // frames still bring circle radii, angles and digits not drawn before, and those must not
  // allocate either.
  testing_support::AllocationCounter counter;
  for (int n = 5; n < 15; ++n) frame(n);
  EXPECT_EQ(counter.count(), 0u);
}

TEST(RenderDevice, ManyDevicesComeAndGoInOneProcess) {
  // Each device is destroyed before the next is made, so anything one leaves behind in the process
  // meets its successor.
  for (int i = 0; i < 12; ++i) {
    auto device = RenderDevice::create_offscreen(64 + i, 48);
    ASSERT_TRUE(device);
    device->begin_frame(kBackground);
    device->set_screen_space();
    device->draw_text("Hi", {2, 2}, 16, Color::white());
    device->fill_circle({32, 24}, 5, kRed);
    // Read before presenting, since SDL does not promise what the back buffer holds afterwards.
    EXPECT_TRUE(near(device->read_pixel(32, 24), kRed));
    device->present();
  }
}

TEST(RenderDevice, ResizedOffscreenDrawsAtItsNewSize) {
  auto device = RenderDevice::create_offscreen(100, 100);
  ASSERT_TRUE(device);
  device->begin_frame(kBackground);
  // Text is drawn before the resize so that atlas textures already exist when the output changes
  // size.
  device->draw_text("warm", {0, 0}, 16, Color::white());
  device->resize_offscreen(300, 120);
  EXPECT_EQ(device->output_size(), (Vec2{300, 120}));
  device->begin_frame(kBackground);
  // The world is drawn between this call and its matching end, before the text. The view's origin
  // must land in the middle of the new output, (150, 60), not at the old middle of (50, 50).
  device->begin_world_layer();
  device->set_view({{0, 0}, 12});
  device->fill_circle({0, 0}, 1, kRed);
  device->end_world_layer({});
  device->set_screen_space();
  device->draw_text("after", {0, 0}, 16, Color::white());  // atlas textures were remade
  EXPECT_TRUE(near(device->read_pixel(150, 60), kRed));
  EXPECT_GT(render_test::capture(*device).count_not(kBackground), 0);
}

// With a video driver that does not exist the window cannot open: the
// device says so once and hands back nothing, it does not crash.
TEST(RenderDevice, WindowWithoutADisplayIsNullWithOneLogLine) {
  // SDL chooses its driver when video starts, so changing the variable later would prove nothing.
  if (SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "video already started in this process";
  const char* old = std::getenv("SDL_VIDEODRIVER");
  // The value is copied because setting the variable may invalidate the pointer that getenv
  // returned.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  engine::LogCapture log;
  auto device = RenderDevice::create_window(WindowOptions{});
  // Restored before the checks, so later tests in this process get the driver they expect. A
  // variable that was unset is removed again, not left empty.
  if (saved) {
    setenv("SDL_VIDEODRIVER", saved->c_str(), 1);
  } else {
    unsetenv("SDL_VIDEODRIVER");
  }
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.contains("No display"));
  // A failed window must leave SDL's video subsystem stopped, not half started for whoever tries
  // next.
  EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
}

}  // namespace
