/*
 * Checks the highscore functions that need no engine: the JSON writer and reader, the display
 * sort, and the position texts and trophy colours of the rows. The JSON tests mostly pass a table
 * through to_json and parse_highscores and compare the two ends, while a few pin the exact text or
 * list what the reader refuses. The sort tests compare name orders, because entries with equal
 * scores can be told apart only by name.
 */
#include "game/core/highscore_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using korvan::parse_highscores;
using korvan::sort_for_display;
using korvan::to_json;

// Stops at the end of a shorter list, so n may exceed the number of entries.
std::vector<std::string> names(const std::vector<HighscoreEntry>& entries, std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n && i < entries.size(); ++i) out.push_back(entries[i].name);
  return out;
}

TEST(HighscoreJson, WritesTheExactStoredForm) {
  EXPECT_EQ(to_json(Highscores{{{12.5f, "Ann"}}}),
            R"({"highscoreEntryList":[{"score":12.5,"name":"Ann"}]})");
  EXPECT_EQ(to_json(Highscores{}), R"({"highscoreEntryList":[]})");
  // Scores are written with the digits a float needs and no more: 0.1f gives 0.1, not the longer
  // decimal of its double value, and a whole score has no fraction part.
  EXPECT_EQ(to_json(Highscores{{{0.1f, "a"}, {12.34f, "b"}, {0.0f, "..."}}}),
            R"({"highscoreEntryList":[{"score":0.1,"name":"a"},{"score":12.34,"name":"b"},)"
            R"({"score":0,"name":"..."}]})");
  // Escapes: quote, backslash, control characters; "/" and UTF-8 stay as typed.
  EXPECT_EQ(to_json(Highscores{{{1.0f, "a\"b\\c/d\n\t\x01\xF0\x9F\x98\x80"}}}),
            "{\"highscoreEntryList\":[{\"score\":1,\"name\":"
            "\"a\\\"b\\\\c/d\\n\\t\\u0001\xF0\x9F\x98\x80\"}]}");
}

TEST(HighscoreJson, RoundTripsScoresAndNamesExactly) {
  // One difficulty in each row: escapes, four-byte UTF-8, a slash, a very long name, an empty
  // name, an embedded null and a delete character. The explicit length 6 matters, since without it
  // the string would end at "nul".
  Highscores table{{{0.1f, "quote \" and \\ backslash"},
                    {12.34f, "\xF0\x9F\x98\x80 emoji"},
                    {20.2f, "a/b"},
                    {3.0e-7f, std::string(10'000, 'n')},
                    {125.07f, ""},
                    {16777216.0f, std::string("nul\0in", 6)},
                    {-0.0f, "\x7F del"}}};
  const auto back = parse_highscores(to_json(table));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->highscoreEntryList.size(), table.highscoreEntryList.size());
  for (std::size_t i = 0; i < table.highscoreEntryList.size(); ++i) {
    // Exact equality on purpose, as a score that lost a digit in the text would differ. Negative
    // zero compares equal to zero, so its sign is not covered here.
    EXPECT_EQ(back->highscoreEntryList[i].score, table.highscoreEntryList[i].score) << i;
    EXPECT_EQ(back->highscoreEntryList[i].name, table.highscoreEntryList[i].name) << i;
  }
}

TEST(HighscoreJson, KeepsTheTableReadableWhateverTheEntryHolds) {
  // A broken UTF-8 byte or a non-finite score must not make every stored entry unreadable.
  Highscores table{{{1.0f, "ok"}, {2.0f, "bad \xFF byte \xC3"}, {INFINITY, "inf"}}};
  const auto back = parse_highscores(to_json(table));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->highscoreEntryList.size(), 3u);
  // 0xFF never occurs in UTF-8 and the final 0xC3 lacks its second byte. Each is replaced by
  // U+FFFD, which is the three bytes EF BF BD.
  EXPECT_EQ(back->highscoreEntryList[1].name, "bad \xEF\xBF\xBD byte \xEF\xBF\xBD");
  // JSON has no way to write infinity, so such a score comes back as 0 and the entry keeps its
  // place.
  EXPECT_EQ(back->highscoreEntryList[2].score, 0.0f);
}

TEST(HighscoreJson, WritingWhatWasReadBackGivesTheSameText) {
  // "-0" reads back as the integer 0; the text written must not change on the next save.
  const Highscores table{{{-0.0f, "neg zero"}, {1e-5f, "tiny"}, {3.4028235e38f, "max"}}};
  const std::string written = to_json(table);
  const auto back = parse_highscores(written);
  ASSERT_TRUE(back);
  EXPECT_EQ(to_json(*back), written);
}

TEST(HighscoreJson, ReadsLenientlyButRejectsWhatIsNotATable) {
  // Unknown keys are skipped at both levels, key order and white space do not matter, and a
  // missing score or name takes its default. The exponent form 1e1 reads as 10.
  const auto spaced = parse_highscores(
      R"( { "other": [1, {"x": null}], "highscoreEntryList" : [ {"name":"B","score":2,"extra":{}} ,)"
      R"( {"score":1e1}, {} ] } )");
  ASSERT_TRUE(spaced);
  ASSERT_EQ(spaced->highscoreEntryList.size(), 3u);
  EXPECT_EQ(spaced->highscoreEntryList[0].name, "B");
  EXPECT_EQ(spaced->highscoreEntryList[0].score, 2.0f);
  EXPECT_EQ(spaced->highscoreEntryList[1].score, 10.0f);
  EXPECT_EQ(spaced->highscoreEntryList[2].name, "");
  ASSERT_TRUE(parse_highscores("{}"));
  // A missing list is an empty table, whereas a list that is present but null is refused below.
  EXPECT_TRUE(parse_highscores("{}")->highscoreEntryList.empty());

  // One wrong type rejects the whole text; the bad entry is not dropped on its own. The last three
  // are a missing closing brace, text after the object, and a raw invalid byte, which the writer
  // would have replaced but the reader does not repair.
  const char* unreadable[] = {
      "",
      "not json",
      "[]",
      "5",
      "\"text\"",
      "null",
      R"({"highscoreEntryList":{}})",
      R"({"highscoreEntryList":null})",
      R"({"highscoreEntryList":[1]})",
      R"({"highscoreEntryList":[[]]})",
      R"({"highscoreEntryList":[{"score":"12"}]})",
      R"({"highscoreEntryList":[{"score":1,"name":5}]})",
      R"({"highscoreEntryList":[{"score":{},"name":"a"}]})",
      R"({"highscoreEntryList":[{"score":1,"name":"a"}])",
      R"({"highscoreEntryList":[{"score":1,"name":"a"}]} trailing)",
      "{\"highscoreEntryList\":[{\"score\":1,\"name\":\"\xFF\"}]}",
  };
  for (const char* text : unreadable) EXPECT_FALSE(parse_highscores(text)) << text;
}

TEST(HighscoreJson, OnlyTheEmptyTextMeansNoTable) {
  // Only zero length counts as nothing stored. A single space is already unreadable, so a caller
  // can tell a new install from a damaged table.
  EXPECT_EQ(korvan::read_highscore_table("").status, korvan::TableRead::NoTable);
  EXPECT_EQ(korvan::read_highscore_table(" ").status, korvan::TableRead::Unreadable);
  EXPECT_EQ(korvan::read_highscore_table("{oops").status, korvan::TableRead::Unreadable);
  const auto ok =
      korvan::read_highscore_table(R"({"highscoreEntryList":[{"score":12.5,"name":"Ann"}]})");
  EXPECT_EQ(ok.status, korvan::TableRead::Ok);
  ASSERT_EQ(ok.table.highscoreEntryList.size(), 1u);
  EXPECT_EQ(ok.table.highscoreEntryList[0].name, "Ann");
}

TEST(HighscoreSort, IsTheUnstableExchangeSortOfTheDisplay) {
  std::vector<HighscoreEntry> entries{{1, "A"}, {2, "B"}, {1, "C"}, {2, "D"}};
  sort_for_display(entries, 10);
  // Traced: B swaps with A, giving B A C D; then D swaps with A, giving B D C A. C and A tie, so
  // they stay. A stable sort would have given B D A C.
  EXPECT_EQ(names(entries, 4), (std::vector<std::string>{"B", "D", "C", "A"}));

  std::vector<HighscoreEntry> none;
  sort_for_display(none, 10);
  std::vector<HighscoreEntry> zero_passes{{1, "A"}, {2, "B"}};
  // The second argument is the number of passes, so 0 leaves the order as it was even though B
  // scores higher.
  sort_for_display(zero_passes, 0);
  EXPECT_EQ(names(zero_passes, 2), (std::vector<std::string>{"A", "B"}));
}

TEST(HighscoreSort, TenPassesGiveTheFirstTenOfTheFullSort) {
  // A fixed seed, so a failing round can be repeated.
  std::mt19937 rng(42);
  for (int round = 0; round < 20; ++round) {
    // Few distinct scores, so ties (where the exchange order shows) are common.
    std::uniform_int_distribution<int> score(0, round % 2 ? 8 : 1000);
    std::vector<HighscoreEntry> entries;
    // Sizes run from 5 to 138. The first round has fewer entries than passes, which must work too.
    const int n = 5 + round * 7;
    entries.reserve(n);
    // Quarters are exact in a float, so equal draws are true ties.
    for (int i = 0; i < n; ++i) entries.push_back({score(rng) / 4.0f, "p" + std::to_string(i)});
    auto full = entries;
    sort_for_display(full, full.size());
    sort_for_display(entries, 10);
    // Each pass settles one more position from the front, so ten passes must fix the first ten
    // names, including the order of ties.
    ASSERT_EQ(names(entries, 10), names(full, 10)) << n;
    for (std::size_t i = 1; i < full.size(); ++i) ASSERT_GE(full[i - 1].score, full[i].score);
  }
}

TEST(HighscoreRows, PositionTextsAndTrophyColours) {
  // Only 1, 2 and 3 have endings of their own. 21 gives 21TH, as the last digit is not looked at.
  const std::pair<int, const char*> positions[] = {
      {1, "1ST"}, {2, "2ND"}, {3, "3RD"}, {4, "4TH"}, {10, "10TH"}, {11, "11TH"}, {21, "21TH"}};
  for (const auto& [n, text] : positions) EXPECT_EQ(korvan::position_text(n), text);

  // The pairs of digits are red, green and blue: D2 is 210, and alpha is 1.
  EXPECT_EQ(korvan::colour_from_hex("FFD200"), (engine::Color{1.0f, 210 / 255.0f, 0.0f, 1.0f}));
  EXPECT_EQ(korvan::colour_from_hex("C6C6C6"), engine::Color::hex(0xC6C6C6));
  EXPECT_EQ(korvan::colour_from_hex("#b76f56"), engine::Color::hex(0xB76F56));
  // Text with too few digits, or with a character that is not a hex digit, falls back to white.
  EXPECT_EQ(korvan::colour_from_hex("FFD20"), engine::Color::white());
  EXPECT_EQ(korvan::colour_from_hex("GGD200"), engine::Color::white());
}

}  // namespace
