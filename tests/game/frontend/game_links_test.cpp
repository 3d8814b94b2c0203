/*
 * Checks how link settings are read from the shipped JSON file, from name/value overrides and from
 * JSON text. Overrides are applied on top of an existing GameLinks, so a name that is absent,
 * unknown or of the wrong type leaves the earlier value in place. The folder passed along turns a
 * relative policy path into a file URL.
 */
#include "game/frontend/game_links.h"

#include <gtest/gtest.h>

#include "engine/platform/application.h"

namespace {

const std::filesystem::path kSource(KORVAN_SOURCE_DIR);

TEST(GameLinks, TheShippedFileSetsEveryAddressAndThePoliciesAreTheProjectsDocument) {
  const GameLinks links = game_links::load(kSource / "game" / "config" / "links.json");
  const std::string privacy = engine::file_url(kSource / "docs" / "PRIVACY.md");
  EXPECT_EQ(links.privacy_policy, privacy);
  EXPECT_EQ(links.engine_policy, privacy);
  // The URL comparisons would also hold for a document that is not there, so its existence needs a
  // check of its own.
  EXPECT_TRUE(std::filesystem::exists(kSource / "docs" / "PRIVACY.md"));
  EXPECT_EQ(links.share.feed_dialog, "https://www.facebook.com/dialog/feed");
  EXPECT_EQ(links.share.tweet_intent, "https://twitter.com/intent/tweet");
  EXPECT_FALSE(links.share.target.empty());
  EXPECT_FALSE(links.rate_page.empty());
}

TEST(GameLinks, OverridesReplaceByNameAndUnknownNamesAreLeftOut) {
  GameLinks links = game_links::defaults();
  const std::string before = links.share.picture;
  game_links::apply(links,
                    {{"share_target", "https://store.example/korvan"},
                     {"privacy_policy", "policy.html"},
                     {"nonsense", "x"}},
                    "/etc/korvan", "test");
  EXPECT_EQ(links.share.target, "https://store.example/korvan");
  EXPECT_EQ(links.privacy_policy, "file:///etc/korvan/policy.html")
      << "a path is relative to the file that names it";
  EXPECT_EQ(links.share.picture, before);
}

TEST(GameLinks, ADamagedFileKeepsTheBuiltInAddresses) {
  GameLinks links = game_links::defaults();
  // The closing brace is missing. The text is refused as a whole, so even the complete
  // tweet_intent entry has no effect.
  game_links::read_json(links, "{\"app_id\": 7, \"tweet_intent\": \"https://t.example/i\"", "/",
                        "test");
  EXPECT_EQ(links.share.tweet_intent, "https://twitter.com/intent/tweet") << "not JSON at all";
  // With the brace in place entries are judged one by one: the numeric app_id is passed over and
  // tweet_intent is still taken.
  game_links::read_json(links, "{\"app_id\": 7, \"tweet_intent\": \"https://t.example/i\"}", "/",
                        "test");
  EXPECT_EQ(links.share.app_id, share_links::LinkConfig{}.app_id) << "a number is not a text";
  EXPECT_EQ(links.share.tweet_intent, "https://t.example/i");
}

}  // namespace
