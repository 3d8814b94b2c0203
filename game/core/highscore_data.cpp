/*
 * Turns the highscore table into its JSON text and back, and supplies the ordering, rank labels
 * and colours for showing it. Writing goes entry by entry, repairing names byte by byte; reading
 * feeds the JSON library's events to a small state machine that fills the table or stops at the
 * first value of the wrong shape. read_highscore_table sits above the parser and tells an empty
 * text from a broken one. No function here touches the store or keeps state between calls.
 */
#include "game/core/highscore_data.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/core/float_chars.h"
#include "engine/core/number_text.h"

namespace korvan {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The top two bits must be 10, so 0x80 to 0xBF.
bool continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence starting at s[i], or 0.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  // Tested before at(1) to at(3) are read, so a sequence cut off by the end of the text gives 0
  // instead of a read past it.
  const std::size_t left = s.size() - i;
  const unsigned char c = at(0);
  if (c < 0x80) return 1;
  // 0xC0 and 0xC1 are left out: they could only begin overlong forms of ASCII, and fall through to
  // the 0 at the end.
  if (c >= 0xC2 && c <= 0xDF) return left >= 2 && continuation(at(1)) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3 || !continuation(at(1)) || !continuation(at(2))) return 0;
    if (c == 0xE0 && at(1) < 0xA0) return 0;  // overlong
    if (c == 0xED && at(1) > 0x9F) return 0;  // surrogates
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4 || !continuation(at(1)) || !continuation(at(2)) || !continuation(at(3))) return 0;
    if (c == 0xF0 && at(1) < 0x90) return 0;  // overlong
    if (c == 0xF4 && at(1) > 0x8F) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

void append_json_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const std::size_t n = utf8_sequence(s, i);
      if (n == 0) {
        out += kReplacement;
        // Moves on by one byte only, so good text right after a bad byte survives: 0xC3 followed
        // by 'A' gives U+FFFD and then 'A'.
        ++i;
      } else {
        out.append(s.substr(i, n));
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

// Builds the table straight from the parser's events: no document tree for
// a list that is never trimmed, and each score read from its own digits as
// a float (going through a double first could round twice).
class TableReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  Highscores table;

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t v) override { return number(static_cast<float>(v)); }
  bool number_unsigned(number_unsigned_t v) override { return number(static_cast<float>(v)); }
  bool number_float(number_float_t v, const string_t& text) override {
    float f = 0.0f;
    const auto [end, ec] = engine::read_float(text.data(), text.data() + text.size(), f);
    // When the digits do not read as a float to their very end, the parser's own double is
    // narrowed instead.
    if (ec != std::errc() || end != text.data() + text.size()) f = static_cast<float>(v);
    return number(f);
  }
  bool string(string_t& s) override {
    if (skip_ > 0) return true;
    if (where_ == Where::Entry && key_ == Key::Name) {
      // back() exists here: the Entry state is entered only after start_object has added an entry.
      table.highscoreEntryList.back().name = std::move(s);
      return true;
    }
    return scalar();
  }
  bool binary(binary_t&) override { return scalar(); }

  bool start_object(std::size_t) override {
    // skip_ is the nesting depth inside an unknown member. For {"x":[{}]} it goes 1, 2, 1, 0, and
    // events count again once it is back at 0.
    if (skip_ > 0 || skip_value()) return ++skip_, true;
    if (where_ == Where::Start) return where_ = Where::Top, true;
    if (where_ == Where::List) {
      table.highscoreEntryList.emplace_back();
      key_ = Key::Other;
      return where_ = Where::Entry, true;
    }
    return false;
  }
  bool end_object() override {
    if (skip_ > 0) return --skip_, true;
    if (where_ == Where::Entry) return where_ = Where::List, true;
    return where_ = Where::Done, true;
  }
  bool start_array(std::size_t) override {
    if (skip_ > 0 || skip_value()) return ++skip_, true;
    if (where_ == Where::Top && key_ == Key::List) {
      // If the list member appears twice, the later one replaces the earlier instead of adding to
      // it.
      table.highscoreEntryList.clear();
      return where_ = Where::List, true;
    }
    return false;
  }
  bool end_array() override {
    if (skip_ > 0) return --skip_, true;
    return where_ = Where::Top, true;
  }
  bool key(string_t& k) override {
    // Names inside a skipped value are not the table's own, even one that reads "score".
    if (skip_ > 0) return true;
    if (where_ == Where::Top) key_ = k == "highscoreEntryList" ? Key::List : Key::Other;
    if (where_ == Where::Entry)
      key_ = k == "score" ? Key::Score : k == "name" ? Key::Name : Key::Other;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Start is before the outer object, Top inside it, List inside its array, Entry inside one of
  // that array's objects, and Done after the outer object closes. A callback returning false ends
  // the parse, which is how a misplaced value makes the whole text unreadable.
  enum class Where { Start, Top, List, Entry, Done };
  enum class Key { Other, List, Score, Name };

  // A value under a member we do not know: read past it, whatever it holds.
  bool skip_value() const {
    return (where_ == Where::Top || where_ == Where::Entry) && key_ == Key::Other;
  }
  // null and booleans end up here too, so a "score" of null rejects the whole text, while a null
  // under an unknown member is passed over.
  bool scalar() {
    if (skip_ > 0 || skip_value()) return true;
    return false;  // a scalar where the table needs a list, an entry, a score or a name
  }
  bool number(float f) {
    if (skip_ > 0) return true;
    if (where_ == Where::Entry && key_ == Key::Score) {
      table.highscoreEntryList.back().score = f;
      return true;
    }
    return scalar();
  }

  Where where_ = Where::Start;
  Key key_ = Key::Other;
  int skip_ = 0;
};

}  // namespace

std::string to_json(const Highscores& table) {
  std::string out;
  // A rough guess at the size to avoid regrowing; longer names still fit, since the string grows
  // as needed.
  out.reserve(24 + table.highscoreEntryList.size() * 40);
  out += "{\"highscoreEntryList\":[";
  bool first = true;
  for (const HighscoreEntry& e : table.highscoreEntryList) {
    if (!first) out += ',';
    first = false;
    out += "{\"score\":";
    // "-0" would read back as the integer 0, so a zero of either sign is "0".
    out += std::isfinite(e.score) && e.score != 0.0f ? engine::format_shortest(e.score)
                                                     : std::string("0");
    out += ",\"name\":";
    append_json_string(out, e.name);
    out += '}';
  }
  out += "]}";
  return out;
}

std::optional<Highscores> parse_highscores(std::string_view text) {
  TableReader reader;
  // sax_parse is strict by default, so anything but whitespace after the object fails as well.
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader)) return std::nullopt;
  // A member of a local is not moved implicitly on return; without std::move the whole list would
  // be copied.
  return std::move(reader.table);
}

HighscoreTableRead read_highscore_table(std::string_view stored_text) {
  // Tested first because the parser treats empty text as an error, which would make a first start
  // look like a damaged table.
  if (stored_text.empty()) return {TableRead::NoTable, {}};
  auto parsed = parse_highscores(stored_text);
  if (!parsed) return {TableRead::Unreadable, {}};
  return {TableRead::Ok, std::move(*parsed)};
}

// With scores 3, 5, 9 and one pass, 5 then 9 move to the front, leaving 9, 3, 5: the first place
// is final, the rest is not in order. Equal scores are not exchanged with each other, yet a swap
// with a higher one can still change their order.
void sort_for_display(std::vector<HighscoreEntry>& entries, std::size_t passes) {
  const std::size_t n = entries.size();
  for (std::size_t i = 0; i < n && i < passes; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (entries[j].score > entries[i].score) std::swap(entries[i], entries[j]);
    }
  }
}

std::string position_text(int n) {
  switch (n) {
    case 1:
      return "1ST";
    case 2:
      return "2ND";
    case 3:
      return "3RD";
    default:
      return std::to_string(n) + "TH";
  }
}

engine::Color colour_from_hex(std::string_view hex) {
  if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
  if (hex.size() != 6) return engine::Color::white();
  float channel[3];
  for (std::size_t i = 0; i < 3; ++i) {
    unsigned value = 0;
    const char* first = hex.data() + 2 * i;
    const auto [end, ec] = std::from_chars(first, first + 2, value, 16);
    // from_chars stops quietly at a character that is no hex digit, so "1G" gives 1 without an
    // error; only the end position shows that a digit was missing.
    if (ec != std::errc() || end != first + 2) return engine::Color::white();
    // "D2" is 210, so 210 / 255, about 0.82.
    channel[i] = static_cast<float>(value) / 255.0f;
  }
  return {channel[0], channel[1], channel[2], 1.0f};
}

}  // namespace korvan
