// Fonts found through fontconfig in-process: a match may be a substitute, a
// listed font never is.
#include "engine/render/font_locator.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/skip.h"

namespace {

using namespace engine::render;

TEST(FontLocator, AListedFontIsOfThatFamilyAndAMatchMayStandInForIt) {
  // Both lookups below rely on the font being installed, so a machine without it skips the test.
  if (find_font_file(FontWeight::Regular).empty()) {
    KORVAN_SKIP_MISSING("DejaVu Sans is not installed");
  }
  const auto dejavu = fontconfig_first_listed("DejaVu Sans");
  // An empty path ends the test here, as the checks on its file name would have nothing to look
  // at.
  ASSERT_FALSE(dejavu.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(dejavu)) << dejavu;
  EXPECT_NE(dejavu.filename().string().find("DejaVu"), std::string::npos) << dejavu;
  // The pattern's style counts too: asking for bold must lead to a bold face's file.
  EXPECT_NE(fontconfig_best_match("DejaVu Sans:bold").filename().string().find("Bold"),
            std::string::npos);

  EXPECT_TRUE(fontconfig_first_listed("No Such Family Anywhere").empty())
      << "a missing family is not listed as another";
  EXPECT_FALSE(fontconfig_best_match("No Such Family Anywhere").empty())
      << "matching always names some installed font";
}

TEST(FontLocator, TheFallbacksComeInTheirOrder) {
  const auto fallbacks = find_fallback_font_files(FontWeight::Regular);
  // Indexes 0 and 1 are read below, so a shorter list has to leave the test first.
  if (fallbacks.size() < 2) {
    KORVAN_SKIP_MISSING("Noto Sans CJK and Noto Color Emoji are not installed");
  }
  // The order matters, not just the presence: the CJK font comes before the emoji font.
  EXPECT_NE(fallbacks[0].filename().string().find("CJK"), std::string::npos) << fallbacks[0];
  EXPECT_NE(fallbacks[1].filename().string().find("Emoji"), std::string::npos) << fallbacks[1];
}

}  // namespace
