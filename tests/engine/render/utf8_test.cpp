/*
 * Decodes short byte strings to the end and compares the code points with the expected list,
 * covering one to four byte sequences and several kinds of malformed input.
 */
#include "engine/render/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::render::kReplacementChar;
using engine::render::next_codepoint;

// next_codepoint moves i forward itself, so it must consume at least one byte on broken input too,
// or this loop would not end.
std::vector<char32_t> decode(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) out.push_back(next_codepoint(s, i));
  return out;
}

TEST(Utf8, DecodesEveryLengthAndReplacesBrokenBytesOneByOne) {
  struct Case {
    std::string bytes;
    std::vector<char32_t> want;
  };
  const Case cases[] = {
      {"Az", {U'A', U'z'}},
      {"\xC3\xA9", {U'é'}},
      {"\xE2\x82\xAC", {U'€'}},
      {"\xF0\x9F\x98\x80", {U'\U0001F600'}},
      {"\xE2\x82", {kReplacementChar, kReplacementChar}},  // cut short
      {"\x80x", {kReplacementChar, U'x'}},                 // lone continuation
      {"\xC0\xAF", {kReplacementChar, kReplacementChar}},  // overlong '/'
      {"\xED\xA0\x80", {kReplacementChar, kReplacementChar, kReplacementChar}},  // surrogate
      {"\xF4\x90\x80\x80",
       {kReplacementChar, kReplacementChar, kReplacementChar, kReplacementChar}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.want) << c.bytes.size() << " bytes";
}

}  // namespace
