#pragma once

#include <string_view>

#include "engine/core/prefab.h"

// Highscore rows that open their run's replay when tapped.
namespace korvan {

// Finds and shows the replay of the run that saved `score` (as a row shows
// it) under `name`; provided by the program (engine service). False when
// there is none.
class ReplayOpener {
 public:
  virtual ~ReplayOpener() = default;
  virtual bool open_replay(std::string_view score, std::string_view name) = 0;
};

// `row` (a highscore row with "scoreText" and "nameText" labels), made a
// button that asks the ReplayOpener for its run.
engine::Prefab opening_replay(const engine::Prefab& row);

}  // namespace korvan
