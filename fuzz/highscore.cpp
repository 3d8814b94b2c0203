// The stored highscore table: any text either parses or is refused, and a
// table that parses survives writing and reading back unchanged.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "game/core/highscore_data.h"

namespace {

bool same_score(float written, float read) {
  // A score that is not a finite number is written as 0.
  const float expected = std::isfinite(written) ? written : 0.0f;
  return std::memcmp(&expected, &read, sizeof(float)) == 0 || (expected == 0.0f && read == 0.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto table = korvan::parse_highscores(text);
  const auto read = korvan::read_highscore_table(text);
  if (text.empty()) {
    FUZZ_CHECK(read.status == korvan::TableRead::NoTable);
  } else {
    FUZZ_CHECK((read.status == korvan::TableRead::Ok) == table.has_value());
  }
  if (!table) return 0;

  const std::string written = korvan::to_json(*table);
  const auto again = korvan::parse_highscores(written);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->highscoreEntryList.size() == table->highscoreEntryList.size());
  for (std::size_t i = 0; i < table->highscoreEntryList.size(); ++i) {
    const auto& a = table->highscoreEntryList[i];
    const auto& b = again->highscoreEntryList[i];
    FUZZ_CHECK(same_score(a.score, b.score));
    FUZZ_CHECK(a.name == b.name);
  }
  // Writing is a fixed point: what was written once is written again as is.
  FUZZ_CHECK(korvan::to_json(*again) == written);

  // The display sort keeps every entry.
  auto entries = again->highscoreEntryList;
  korvan::sort_for_display(entries, entries.size());
  FUZZ_CHECK(entries.size() == again->highscoreEntryList.size());
  for (std::size_t i = 1; i < entries.size(); ++i)
    FUZZ_CHECK(!(entries[i].score > entries[i - 1].score));
  return 0;
}
