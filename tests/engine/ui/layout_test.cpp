/*
 * Checks the rectangles that layout computes from anchors, pivots, margins, parents and the output
 * size. Each test adds elements under the fixture's canvas, calls layout directly instead of
 * running a frame, and compares the results. Offsets in anchored_position point up, while the
 * resulting rectangles count y downwards from the top-left corner.
 */
#include <gtest/gtest.h>

#include "engine/ui/ui_system.h"
#include "tests/engine/ui/ui_fixture.h"

namespace {

using engine::Rect;
using engine::Vec2;

void expect_rect(const Rect& r, Rect want) {
  EXPECT_NEAR(r.x, want.x, 1e-3);
  EXPECT_NEAR(r.y, want.y, 1e-3);
  EXPECT_NEAR(r.w, want.w, 1e-3);
  EXPECT_NEAR(r.h, want.h, 1e-3);
}

class LayoutTest : public testing_support::UIFixture {};

TEST_F(LayoutTest, AnchorsPivotsAndStretch) {
  struct Case {
    const char* name;
    Vec2 anchor, pivot, at;
    bool stretch;
    float margin;
    Rect want;
  };
  // The centred 200x100 element starts at 540 - 100 = 440 and 960 - 50 = 910; moving it by (100,
  // 50) gives 540 and 860, as up lowers y. At the bottom right, x is 1080 - 10 - 200 = 870 and y
  // is 1920 - 10 - 100 = 1810.
  const Case cases[] = {
      {"centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, false, 0, {440, 910, 200, 100}},
      {"centre moved up-right",
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {100, 50},
       false,
       0,
       {540, 860, 200, 100}},
      {"top-left corner", {0, 1}, {0, 1}, {20, -30}, false, 0, {20, 30, 200, 100}},
      {"bottom-right corner", {1, 0}, {1, 0}, {-10, 10}, false, 0, {870, 1810, 200, 100}},
      {"pivot at top centre", {0.5f, 1}, {0.5f, 1}, {0, 0}, false, 0, {440, 0, 200, 100}},
      {"stretched with margin", {0, 0}, {0, 0}, {999, 999}, true, 40, {40, 40, 1000, 1840}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::UIElement& e = element(c.name, canvas);
    e.anchor = c.anchor;
    e.pivot = c.pivot;
    e.anchored_position = c.at;
    // A stretched element ignores its offset and size: the 999s have no effect, and a margin of 40
    // leaves 1080 - 80 = 1000 by 1920 - 80 = 1840.
    e.stretch = c.stretch;
    e.margin = c.margin;
    engine.ui().layout(engine.world());
    expect_rect(e.rect, c.want);
    // Removed at once, so the next case is laid out on an empty canvas.
    engine.world().destroy_now(e.object());
  }
}

TEST_F(LayoutTest, ChildrenAreLaidOutInTheirParentsRectangle) {
  engine::UIElement& panel = element("panel", canvas);
  panel.stretch = true;
  panel.margin = 40;
  engine::UIElement& corner = element("corner", panel.object());
  corner.anchor = {1, 1};
  corner.pivot = {1, 1};
  engine.ui().layout(engine.world());
  // The panel spans x 40 to 1040 and starts at y 40, so its top-right corner puts the child at
  // 1040 - 200 = 840.
  expect_rect(corner.rect, {840, 40, 200, 100});
}

TEST_F(LayoutTest, CanvasScalesToTheOutput) {
  struct Case {
    Vec2 output;
    float scale;
    Vec2 canvas_size;
  };
  // The scale is the smaller of the two ratios to 1080x1920. For 1920x1080 they are 1.78 and
  // 0.5625, so the canvas becomes 1920 / 0.5625 = 3413.33 units wide and keeps its height of 1920.
  for (const Case c :
       {Case{{540, 960}, 0.5f, {1080, 1920}}, Case{{1920, 1080}, 0.5625f, {3413.333f, 1920}},
        Case{{1080, 1920}, 1.0f, {1080, 1920}}}) {
    SCOPED_TRACE(testing::Message() << c.output.x << "x" << c.output.y);
    engine.ui().set_output_size(c.output);
    engine::UIElement& centred = element("centred", canvas);
    engine::UIElement& full = element("full", canvas);
    full.stretch = true;
    engine.ui().layout(engine.world());
    const auto& k = *canvas.get<engine::Canvas>();
    EXPECT_FLOAT_EQ(k.scale, c.scale);
    EXPECT_NEAR(k.size.x, c.canvas_size.x, 1e-2);
    EXPECT_NEAR(k.size.y, c.canvas_size.y, 1e-2);
    EXPECT_FLOAT_EQ(engine.ui().scale_of(centred.object()), c.scale);
    // A centred element stays in the middle of the window at its scaled size.
    const Rect px = engine.ui().pixel_rect(centred);
    EXPECT_NEAR(px.center().x, c.output.x / 2, 1e-2);
    EXPECT_NEAR(px.center().y, c.output.y / 2, 1e-2);
    // Sizes shrink with the canvas: at scale 0.5 the 200 units become 100 pixels.
    EXPECT_NEAR(px.w, 200 * c.scale, 1e-3);
    expect_rect(engine.ui().pixel_rect(full), {0, 0, c.output.x, c.output.y});
    engine.world().destroy_now(centred.object());
    engine.world().destroy_now(full.object());
  }
}

}  // namespace
