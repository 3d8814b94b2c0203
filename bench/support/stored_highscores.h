#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <utility>

#include "engine/core/number_text.h"
#include "game/core/highscore_data.h"

namespace bench_support {

// The stored text of a highscore table grown for years: `entries` scores of
// up to ten minutes (in hundredths, as the game keeps them) under random
// names, the same table for the same count.
inline std::string stored_highscores(std::size_t entries) {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> hundredths(0, 60'000);
  std::uniform_int_distribution<int> letters(3, 12);
  Highscores table;
  table.highscoreEntryList.reserve(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    std::string name(static_cast<std::size_t>(letters(rng)), 'a');
    for (char& c : name) c = static_cast<char>('a' + rng() % 26);
    table.highscoreEntryList.push_back(
        {engine::round_hundredths_half_even(static_cast<float>(hundredths(rng)) / 100.0f),
         std::move(name)});
  }
  return korvan::to_json(table);
}

}  // namespace bench_support
