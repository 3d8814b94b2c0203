#pragma once

// The share links: the feed dialog and the tweet intents, built from the
// configured addresses. The tweet text is escaped byte by byte (letters,
// digits and ( ) * - . _ ~ stay, a blank becomes '+', every other byte
// %xx in lower-case hex); the feed dialog's query values get the same
// escaping, since an address with raw blanks is cut short by browsers.
#include <string>
#include <string_view>

namespace share_links {

// The configuration values the links are built from.
struct LinkConfig {
  std::string feed_dialog = "https://www.facebook.com/dialog/feed";  // path "/dialog/feed"
  std::string app_id = "000000000000000";                    // the feed dialog's application id
  std::string picture = "https://korvan.example/share.png";  // shown in the feed post
  std::string target = "https://korvan.example/";            // the store page the links point at
  std::string tweet_intent = "https://twitter.com/intent/tweet";  // path "/intent/tweet"
};

// The escaping of the tweet text.
std::string escape(std::string_view text);

// The feed-dialog link: app_id, link, picture, caption, description.
std::string feed_link(const LinkConfig& config);

// The menu's tweet text and link.
std::string menu_tweet_text(const LinkConfig& config);
std::string menu_tweet_link(const LinkConfig& config);

// The run's tweet text and link for a survival time (the score label's
// number in its default text form, e.g. 20.53).
std::string run_tweet_text(const LinkConfig& config, float survival_time);
std::string run_tweet_link(const LinkConfig& config, float survival_time);

}  // namespace share_links
