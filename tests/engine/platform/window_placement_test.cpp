/*
 * Checks where the game window is placed. fitted_window turns a usable area into a centred 9:16
 * rectangle, place_window chooses between that and a saved state, and WindowMemory does the same
 * with a state read from a JSON file. The first two tests pin fitted_window to plain numbers;
 * later ones call it for their expected values, so they check the choice made and not the
 * arithmetic.
 */
#include "engine/platform/window_placement.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

using engine::DisplayArea;
using engine::ScreenRect;
using engine::WindowState;

// A display at (x, y) whose desktop keeps a panel of `panel` points at the top.
DisplayArea display(int x, int y, int w, int h, int panel = 0) {
  // The first rectangle is the whole display, the second what the panel leaves: 1366 x 768 with a
  // panel of 28 gives a usable height of 740 from y = 28.
  return {{x, y, w, h}, {x, y + panel, w, h - panel}};
}

bool on_screen(const ScreenRect& r, const DisplayArea& d) {
  return d.usable.contains(r);
}

TEST(WindowPlacement, FitsTheUsableAreaOfEveryDisplay) {
  struct Case {
    const char* what;
    DisplayArea display;
    ScreenRect expected;
  };
  const Case cases[] = {
      // 90 % of 740 is 666; 666 * 9 / 16 = 374; centred under the 28-point panel.
      {"1366x768 laptop with a top panel", display(0, 0, 1366, 768, 28), {496, 65, 374, 666}},
      {"1920x1080", display(0, 0, 1920, 1080), {687, 54, 546, 972}},
      {"3840x2160", display(0, 0, 3840, 2160), {1373, 108, 1093, 1944}},
      // Portrait: the height gives 1728 x 972, exactly 90 % of the width.
      {"1080x1920 portrait", display(0, 0, 1080, 1920), {54, 96, 972, 1728}},
      {"second display to the right", display(1920, 0, 1366, 768), {2409, 38, 388, 691}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScreenRect r = engine::fitted_window(c.display.usable);
    EXPECT_EQ(r, c.expected);
    EXPECT_TRUE(on_screen(r, c.display));
    // Sizes are cut to whole points: 90 % of 768 is 691.2, giving 691, and 691 * 9 / 16 gives 388.
    // That is a ratio of 0.5615, not 0.5625, hence the tolerance below.
    EXPECT_LE(r.h, c.display.usable.h * 9 / 10);
    // 9:16 to the point.
    EXPECT_NEAR(static_cast<double>(r.w) / r.h, 9.0 / 16.0, 0.002);
  }
}

TEST(WindowPlacement, ATinyDisplayGetsAllOfItself) {
  // The usual 90 % rule would give 121 x 216 here; at this size the whole area is used instead,
  // and the 9:16 shape is given up.
  const ScreenRect r = engine::fitted_window({0, 0, 160, 240});
  EXPECT_EQ(r, (ScreenRect{0, 0, 160, 240}));
}

TEST(WindowPlacement, KeepsASavedPlaceOnlyWhileItFitsADisplay) {
  const std::vector<DisplayArea> two = {display(0, 0, 1920, 1080, 30), display(1920, 0, 1366, 768)};
  const std::vector<DisplayArea> laptop = {display(0, 0, 1366, 768, 28)};
  struct Case {
    const char* what;
    std::vector<DisplayArea> displays;
    std::optional<WindowState> saved;
    WindowState expected;
  };
  const WindowState on_second{{2000, 40, 400, 700}, 1, false};
  // A saved rectangle is kept only if it lies inside a display's usable area and is not too small.
  // Otherwise the window is fitted on the saved display if that index still exists, else on the
  // first, and the fullscreen flag is carried over. Where only the index is gone, as with 3 on the
  // laptop, only the index changes.
  const Case cases[] = {
      {"nothing saved: fitted on the first display",
       two,
       std::nullopt,
       {engine::fitted_window(two[0].usable), 0, false}},
      {"saved on the second display, still there", two, on_second, on_second},
      {"second display unplugged",
       laptop,
       on_second,
       {engine::fitted_window(laptop[0].usable), 0, false}},
      {"off screen to the left",
       two,
       WindowState{{-900, 100, 540, 960}, 0, true},
       {engine::fitted_window(two[0].usable), 0, true}},
      {"resolution lowered: 972 high no longer fits 768",
       laptop,
       WindowState{{400, 50, 546, 972}, 0, false},
       {engine::fitted_window(laptop[0].usable), 0, false}},
      {"title bar under the top panel", laptop, WindowState{{100, 10, 300, 500}, 0, false},
       WindowState{engine::fitted_window(laptop[0].usable), 0, false}},
      {"too small to play", laptop, WindowState{{100, 100, 90, 160}, 0, false},
       WindowState{engine::fitted_window(laptop[0].usable), 0, false}},
      {"saved display index gone, rect on the first: kept there", laptop,
       WindowState{{100, 40, 374, 666}, 3, true}, WindowState{{100, 40, 374, 666}, 0, true}},
      {"fullscreen on a display still there but rect off it: fitted on that display", two,
       WindowState{{5000, 0, 400, 700}, 1, true},
       WindowState{engine::fitted_window(two[1].usable), 1, true}},
      {"no display at all", {}, std::nullopt, WindowState{{0, 0, 540, 960}, 0, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(engine::place_window(c.displays, c.saved), c.expected);
  }
}

TEST(WindowMemory, RoundTripsThroughItsFileAndFallsBackOnABadOne) {
  testing_support::TempFolder dir;
  // Nothing here makes the config folder, so write_window_state has to.
  const auto file = dir.path / "config" / "window.json";
  const std::vector<DisplayArea> displays = {display(0, 0, 1920, 1080)};

  // No file yet: the fitted default, and no error.
  std::string error;
  // A missing file and a bad one both read as no state; only the error text tells them apart.
  EXPECT_FALSE(engine::read_window_state(file, &error));
  EXPECT_TRUE(error.empty());

  const WindowState saved{{300, 60, 480, 854}, 0, true};
  ASSERT_TRUE(engine::write_window_state(file, saved));
  EXPECT_EQ(engine::read_window_state(file), saved);
  engine::WindowMemory memory(file);
  EXPECT_EQ(memory.placement(displays), saved);

  for (const char* bad : {"{ not json", "[1, 2]", R"({"x": 1, "y": 2, "width": "wide"})",
                          R"({"x":1,"y":2,"width":400,"height":700,"display":0,"fullscreen":3})"}) {
    SCOPED_TRACE(bad);
    // The unnamed stream closes at the end of the statement, so the text is in the file before it
    // is read.
    std::ofstream(file, std::ios::trunc) << bad;
    error.clear();
    EXPECT_FALSE(engine::read_window_state(file, &error));
    EXPECT_FALSE(error.empty());
    engine::WindowMemory fresh(file);
    EXPECT_EQ(fresh.placement(displays),
              (WindowState{engine::fitted_window(displays[0].usable), 0, false}));
  }
}

}  // namespace
