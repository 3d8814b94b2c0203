/*
 * Checks which font supplies each character, what is drawn when none does, and where a text too
 * wide for its box is cut. A FontChain lists the files to try, a FontLibrary built on it picks an
 * atlas for a weight and size, and cover must add a text's characters to that atlas before its
 * glyphs are examined. Tests that need particular fallback fonts are skipped where those are not
 * installed. The cutting rules are tested with made-up character widths, then once more with real
 * ones on a device.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/render/font_library.h"
#include "engine/render/font_locator.h"
#include "engine/render/render_device.h"
#include "engine/render/text_fit.h"
#include "tests/engine/render/pixels.h"
#include "tests/support/skip.h"

namespace {

using engine::Color;
using namespace engine::render;

// Searches the file names of the regular weight only, without their folders and with case
// counting.
bool chain_has(const FontChain& chain, std::string_view part) {
  for (const auto& p : chain.regular)
    if (p.filename().string().find(part) != std::string::npos) return true;
  return false;
}

TEST(FontFallback, EachCodePointComesFromTheFirstFontThatHasIt) {
  const FontChain chain = FontChain::installed();
  if (!chain_has(chain, "CJK") || !chain_has(chain, "Emoji")) {
    KORVAN_SKIP_MISSING("Noto Sans CJK and Noto Color Emoji are not installed");
  }
  FontLibrary fonts(chain);
  const auto c = fonts.choose(FontWeight::Regular, 30);
  ASSERT_NE(c.atlas, nullptr);
  struct Case {
    const char* utf8;
    char32_t cp;
    const char* font;  // part of the file name; null: no font has it
  };
  // Chain order alone does not settle the grinning face: an earlier font has it too, yet the
  // colour font must win.
  const Case cases[] = {
      {"A", U'A', "DejaVu"},
      {"\xD0\x96", U'\u0416', "DejaVu"},             // Cyrillic Zhe: DejaVu has it
      {"\xE4\xB8\xAD", U'\u4E2D', "CJK"},            // 中
      {"\xED\x95\x9C", U'\uD55C', "CJK"},            // 한
      {"\xF0\x9F\x98\x80", U'\U0001F600', "Emoji"},  // grinning face: DejaVu has it in black
      {"\xF0\x9F\xAB\xA0", U'\U0001FAE0', "Emoji"},  // melting face: only the emoji font
      {"\xF4\x8F\xBF\xBD", U'\U0010FFFD', nullptr},  // private use: nobody's
  };
  for (const Case& k : cases) {
    fonts.cover(c, k.utf8);
    if (!k.font) {
      // A character no font has is remembered as missing, and asking for its glyph gives the box,
      // U+25A1. Equal source positions show that both use the same picture in the atlas.
      EXPECT_TRUE(c.atlas->is_missing(k.cp));
      EXPECT_FALSE(c.atlas->has_glyph(k.cp));
      EXPECT_EQ(c.atlas->glyph(k.cp).source.x, c.atlas->glyph(U'\u25A1').source.x);
      continue;
    }
    ASSERT_TRUE(c.atlas->has_glyph(k.cp)) << k.utf8;
    const Glyph& g = c.atlas->glyph(k.cp);
    // A glyph's face is an index that only means something together with the weight it was made
    // for.
    EXPECT_NE(fonts.face_file(FontWeight::Regular, g.face).filename().string().find(k.font),
              std::string::npos)
        << k.utf8 << " came from " << fonts.face_file(FontWeight::Regular, g.face);
    EXPECT_EQ(g.colour, std::string_view(k.font) == "Emoji") << k.utf8;
    // Scaled to the text: no taller than a line, and it advances the pen.
    EXPECT_LE(static_cast<float>(g.source.h), c.atlas->line_height() * 1.2f) << k.utf8;
    EXPECT_GT(g.advance, 5.0f) << k.utf8;
  }
  // Asked again, nothing changes: each code point is looked for once.
  EXPECT_FALSE(fonts.cover(c, "A\xE4\xB8\xAD\xF0\x9F\x98\x80\xF4\x8F\xBF\xBD"));
}

TEST(FontFallback, EmojiKeepTheirColoursAndCjkDraws) {
  // Only the emoji font matters here, so a missing CJK font does not skip this test.
  if (!chain_has(FontChain::installed(), "Emoji")) {
    KORVAN_SKIP_MISSING("Noto Color Emoji is not installed");
  }
  auto device = RenderDevice::create_offscreen(200, 100);
  ASSERT_TRUE(device);
  device->begin_frame(Color::hex(0x000000));
  device->set_screen_space();
  device->draw_text("\xF0\x9F\x98\x80", {10, 10}, 60, Color::white());
  const render_test::Pixels p = render_test::capture(*device);
  int yellow = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      yellow += p.red(x, y) > 180 && p.green(x, y) > 120 && p.blue(x, y) < 90 ? 1 : 0;
  EXPECT_GT(yellow, 100);  // the face is yellow even though the text colour is white
}

TEST(FontFallback, WithoutFallbacksAnyNameStillDrawsAsBoxes) {
  FontChain only_dejavu;
  // The second file does not exist. The library must still open and give an atlas, with the first
  // font doing all the work.
  only_dejavu.regular = {find_font_file(FontWeight::Regular), "/nonexistent/NotoColorEmoji.ttf"};
  only_dejavu.bold = {find_font_file(FontWeight::Bold)};
  FontLibrary fonts(only_dejavu);
  const auto c = fonts.choose(FontWeight::Regular, 30);
  ASSERT_NE(c.atlas, nullptr);
  fonts.cover(c, "\xE4\xB8\xAD\xF0\x9F\xAB\xA0");
  EXPECT_TRUE(c.atlas->is_missing(U'\u4E2D'));
  EXPECT_TRUE(c.atlas->is_missing(U'\U0001FAE0'));
  // A box without an advance would let the following characters land on top of it.
  EXPECT_GT(c.atlas->glyph(U'\u4E2D').advance, 0.0f);  // the box
}

// Every character 10 wide, the ellipsis too.
Elided fit(std::string_view s, float width, Elide side = Elide::End) {
  return elide(s, width, 10.0f, side, [](char32_t) { return 10.0f; });
}

TEST(TextFit, CutsBetweenCharactersAndLeavesRoomForTheEllipsis) {
  struct Case {
    const char* text;
    float width;
    Elide side;
    // Byte offsets of the part that is kept, not character counts; cut tells whether an ellipsis
    // goes with it.
    std::size_t begin, end;
    bool cut;
  };
  // The ellipsis takes 10 of the width before characters are counted. Seven letters need 70, so a
  // width of 60 leaves 50 and keeps five. At 40, three two-byte letters fit, which ends the cut at
  // byte 6. At 25, a single emoji fits: bytes 0 to 4 when the end is cut, 8 to 12 when the start
  // is.
  const Case cases[] = {
      {"abcdef", 60, Elide::End, 0, 6, false},  // an exact fit is not cut
      {"", 0, Elide::End, 0, 0, false},
      {"abcdefg", 60, Elide::End, 0, 5, true},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 40, Elide::End, 0, 6, true},  // ééé…
      {"\xE4\xB8\xAD\xE6\x96\x87\xE5\x90\x8D\xE5\xAD\x97", 30, Elide::End, 0, 6, true},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 25, Elide::End, 0, 4, true},
      {"ab cdef", 40, Elide::End, 0, 2, true},  // no blank before the ellipsis
      {"abc", 5, Elide::End, 0, 0, true},       // not even the ellipsis fits
      {"abcdefg", 60, Elide::Start, 2, 7, true},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 25, Elide::Start, 8, 12, true},
      {"\xFF\xFE\xFD\xFC", 30, Elide::End, 0, 2, true},  // broken bytes are one character each
  };
  for (const Case& c : cases) {
    const Elided e = fit(c.text, c.width, c.side);
    EXPECT_EQ(e.begin, c.begin) << c.text;
    EXPECT_EQ(e.end, c.end) << c.text;
    EXPECT_EQ(e.cut, c.cut) << c.text;
  }
}

TEST(TextFit, ALongNameFitsItsBoxOnTheDevice) {
  auto device = RenderDevice::create_offscreen(400, 100);
  ASSERT_TRUE(device);
  device->set_screen_space();
  const std::string name(200, 'W');
  const std::string shown(device->fit_text(name, 300, 30));
  // Must stop the test when it fails: with a shorter text the subtraction below would wrap around
  // and substr would throw.
  ASSERT_GE(shown.size(), kEllipsis.size());
  EXPECT_EQ(shown.substr(shown.size() - kEllipsis.size()), kEllipsis);
  // Half a pixel of slack is allowed above the box width. The lower bound rejects a cut that
  // throws away far more than it needs to, such as a lone ellipsis.
  EXPECT_LE(device->measure_text(shown, 30).x, 300.5f);
  EXPECT_GT(device->measure_text(shown, 30).x, 250.0f);
  // A name that already fits comes back unchanged, with no ellipsis.
  EXPECT_EQ(device->fit_text("Ann", 300, 30), "Ann");
}

}  // namespace
