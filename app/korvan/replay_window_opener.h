#pragma once

#include <filesystem>
#include <string_view>
#include <utility>

#include "game/replay/replay_rows.h"

namespace korvan {

// A highscore row's replay: found in the index of the replays folder and
// shown by a second copy of the game in its own window (headless, only
// named in the log).
class ReplayWindowOpener final : public ReplayOpener {
 public:
  ReplayWindowOpener(std::filesystem::path folder, std::filesystem::path exe, bool headless)
      : folder_(std::move(folder)), exe_(std::move(exe)), headless_(headless) {}
  bool open_replay(std::string_view score, std::string_view name) override;

 private:
  std::filesystem::path folder_, exe_;
  bool headless_;
};

}  // namespace korvan
