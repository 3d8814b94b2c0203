/*
 * Checks the text and links built for sharing a run, the menu's tweet and the feed dialog. The
 * builders take their addresses from a LinkConfig and pass the values through escape() before
 * joining them, so the expected strings fix the escaping as well as the wording.
 */
#include "game/frontend/share_links.h"

#include <gtest/gtest.h>

namespace {

using share_links::LinkConfig;

TEST(ShareLinks, EscapingKeepsTheSafeSetAndWritesEveryOtherByteInLowerCaseHex) {
  struct Case {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"Hey, I survived ", "Hey%2c+I+survived+"},
      {"\n", "%0a"},
      {"'KORVAN'", "%27KORVAN%27"},
      {"()*-._~", "()*-._~"},
      {"a!b?c:d", "a%21b%3fc%3ad"},
      {"\xc3\xa9", "%c3%a9"},  // every byte of a non-ASCII character
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(share_links::escape(c.text), c.escaped) << c.text;
}

TEST(ShareLinks, TheTweetsCarryTheTextsAndTheRunsSurvivalTime) {
  LinkConfig config;
  config.target = "https://example.org/k";
  config.tweet_intent = "https://twitter.com/intent/tweet";
  // The time is written with the digits it needs: 7.5 has no trailing zeros, and 20.53f below does
  // not show its float rounding error.
  EXPECT_EQ(share_links::run_tweet_text(config, 7.5f),
            "Hey, I survived 7.5s, Can you beat my score?\n\nGet the Game:\nhttps://example.org/k");
  // rfind with position 0 can match only at the very start, so a result of 0 means the link begins
  // with this text.
  EXPECT_EQ(
      share_links::run_tweet_link(config, 20.53f)
          .rfind("https://twitter.com/intent/tweet?text=Hey%2c+I+survived+20.53s%2c+Can+you", 0),
      0u);
  const std::string menu = share_links::menu_tweet_link(config);
  EXPECT_EQ(menu.rfind("https://twitter.com/intent/tweet?text=+Survive+and+beat", 0), 0u)
      << "the leading blank becomes a plus";
  EXPECT_NE(menu.find("world+%21+Increase"), std::string::npos);
  EXPECT_NE(menu.find("%27KORVAN%27++%0a%0aGet+the+Game%3a%0a"), std::string::npos);
}

TEST(ShareLinks, TheFeedDialogHasItsFiveValuesInOrder) {
  LinkConfig config;
  config.feed_dialog = "https://www.facebook.com/dialog/feed";
  config.app_id = "123";
  config.target = "https://example.org/k";
  config.picture = "https://example.org/p.png";
  // The values are escaped, while the separators between them stay as they are.
  EXPECT_EQ(share_links::feed_link(config),
            "https://www.facebook.com/dialog/feed?app_id=123&link=https%3a%2f%2fexample.org%2fk"
            "&picture=https%3a%2f%2fexample.org%2fp.png&caption=Hey+babes1000&description=Love+it");
}

}  // namespace
