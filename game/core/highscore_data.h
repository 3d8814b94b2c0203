#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

// The local highscore table as stored under "highscoreTable": its records, its
// JSON text, and the pieces the table panel needs to show it.

struct HighscoreEntry {
  float score = 0.0f;
  std::string name;
};

struct Highscores {
  std::vector<HighscoreEntry> highscoreEntryList;
};

namespace korvan {

// {"highscoreEntryList":[{"score":12.5,"name":"Ann"}]}: no whitespace, members
// in that order, each score in the shortest digits that read back as the same
// float (a zero of either sign as "0"). Names are escaped as JSON strings; bytes that are not UTF-8
// become U+FFFD, since one bad byte would otherwise make the whole stored table unreadable. A score
// that is not a finite number is written as 0 for the same reason.
std::string to_json(const Highscores& table);

// The table held by `text`, or nullopt when it is not one: not JSON, not an
// object, a "highscoreEntryList" that is not an array of objects, a "score"
// that is not a number or a "name" that is not a string. Other members are
// ignored; a missing list is an empty one, a missing score 0, a missing name "".
std::optional<Highscores> parse_highscores(std::string_view text);

// What a stored text holds. Only the empty text means "no table yet"; a text
// that does not parse is Unreadable, so a caller can keep it rather than
// write a fresh table over it.
enum class TableRead { NoTable, Ok, Unreadable };

struct HighscoreTableRead {
  TableRead status = TableRead::NoTable;
  Highscores table;  // empty unless status is Ok
};

HighscoreTableRead read_highscore_table(std::string_view stored_text);

// The display's exchange sort, highest score first: for each position i,
// exchange with every later j whose score is strictly greater. Only the first
// `passes` positions are visited; those positions then hold exactly what the
// full sort puts there, at a cost linear in the list for a fixed count.
void sort_for_display(std::vector<HighscoreEntry>& entries, std::size_t passes);

// "1ST", "2ND", "3RD", then the number followed by "TH" ("4TH", "11TH").
std::string position_text(int n);

// "FFD200" -> each pair / 255, alpha 1. A leading '#' is allowed; anything
// but six hex digits gives white.
engine::Color colour_from_hex(std::string_view hex);

}  // namespace korvan
