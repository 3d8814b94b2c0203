/*
 * Turns the configured addresses and a few texts into links with escaped query values. The base
 * address goes in as it stands, so it must not already carry a query. The tweet texts contain the
 * target address, which is therefore escaped along with them.
 */
#include "game/frontend/share_links.h"

#include "engine/core/number_text.h"

namespace share_links {

namespace {

bool kept(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '(' ||
         c == ')' || c == '*' || c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string escape(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Three characters per byte is the worst case, so the string never has to grow while it is
  // filled.
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    // Unsigned, since a negative char would index before the start of kHex. A line feed becomes
    // %0a, and the UTF-8 bytes C3 A9 become %c3%a9.
    const auto c = static_cast<unsigned char>(ch);
    if (kept(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string feed_link(const LinkConfig& config) {
  return config.feed_dialog + "?app_id=" + escape(config.app_id) +
         "&link=" + escape(config.target) + "&picture=" + escape(config.picture) +
         "&caption=" + escape("Hey babes1000") + "&description=" + escape("Love it");
}

std::string menu_tweet_text(const LinkConfig& config) {
  return " Survive and beat the score of top players from the world ! Increase your KORVAN "
         "skills with 'KORVAN'  \n\nGet the Game:\n" +
         config.target;
}

std::string menu_tweet_link(const LinkConfig& config) {
  return config.tweet_intent + "?text=" + escape(menu_tweet_text(config));
}

std::string run_tweet_text(const LinkConfig& config, float survival_time) {
  char digits[engine::kGeneralFloatChars];
  const std::size_t n = engine::format_general(survival_time, digits, sizeof digits);
  return "Hey, I survived " + std::string(digits, n) + "s, Can you beat my score?\n" +
         "\nGet the Game:\n" + config.target;
}

std::string run_tweet_link(const LinkConfig& config, float survival_time) {
  return config.tweet_intent + "?text=" + escape(run_tweet_text(config, survival_time));
}

}  // namespace share_links
