/*
 * Builds one bold atlas at size 84 in three ways: by a single lookup, in many small steps, and in
 * one partial step that a lookup then completes. Each way has a library of its own, so no build
 * can lean on another's result. The first atlas is the reference, and the others must match it in
 * size, sampled glyphs and pixels.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/render/font_library.h"
#include "tests/support/skip.h"

namespace {

using namespace engine::render;

// The atlas's glyphs and pixels, to compare two builds of it.
void expect_same(const FontAtlas& a, const FontAtlas& b) {
  // The sizes must match first, since the loops below walk both atlases by the bounds of `a`.
  ASSERT_EQ(a.glyph_count(), b.glyph_count());
  ASSERT_EQ(a.width(), b.width());
  ASSERT_EQ(a.height(), b.height());
  for (char32_t cp : {U'A', U'g', U'\u2026', U'\u00E9', U'\u25A1'}) {
    const Glyph& ga = a.glyph(cp);
    const Glyph& gb = b.glyph(cp);
    EXPECT_EQ(ga.source.x, gb.source.x);
    EXPECT_EQ(ga.source.y, gb.source.y);
    EXPECT_EQ(ga.source.w, gb.source.w);
    EXPECT_EQ(ga.advance, gb.advance);
  }
  ASSERT_TRUE(a.surface() && b.surface());
  for (int y = 0; y < a.height(); ++y) {
    // Rows are compared one by one because a pitch may be wider than the row's width times four
    // bytes, and padding holds no picture.
    const auto* ra = static_cast<const std::uint8_t*>(a.surface()->pixels) +
                     static_cast<std::ptrdiff_t>(y) * a.surface()->pitch;
    const auto* rb = static_cast<const std::uint8_t*>(b.surface()->pixels) +
                     static_cast<std::ptrdiff_t>(y) * b.surface()->pitch;
    ASSERT_EQ(std::memcmp(ra, rb, static_cast<std::size_t>(a.width()) * 4u), 0) << "row " << y;
  }
}

TEST(FontAtlasBuild, SpreadOverStepsOrLeftHalfwayItGivesTheSameAtlas) {
  FontLibrary whole, stepped, halfway;
  const FontLibrary::Choice want = whole.choose(FontWeight::Bold, 84);
  if (!want.atlas) {
    KORVAN_SKIP_MISSING("DejaVu Sans is not installed");
  }

  // Starts at one because the call that finishes the build returns true and skips the increment:
  // five unfinished calls and a last one give 6.
  int steps = 1;
  while (!stepped.build_step(FontWeight::Bold, 84, 25)) ++steps;
  EXPECT_GT(steps, 5) << "a share at a time";
  EXPECT_TRUE(stepped.has(FontWeight::Bold, 84));
  expect_same(*want.atlas, *stepped.choose(FontWeight::Bold, 84).atlas);

  // A build stopped halfway is finished by the first text that needs it.
  EXPECT_FALSE(halfway.build_step(FontWeight::Bold, 84, 40));
  EXPECT_FALSE(halfway.has(FontWeight::Bold, 84));
  expect_same(*want.atlas, *halfway.choose(FontWeight::Bold, 84).atlas);
  EXPECT_TRUE(halfway.build_step(FontWeight::Bold, 84, 40)) << "nothing left to build";
}

}  // namespace
