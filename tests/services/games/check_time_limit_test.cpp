#include <gtest/gtest.h>

#include "services/games/score_verification.h"

namespace services::games {
namespace {

using std::chrono::milliseconds;

// A replay's bytes: the magic, the format, then chunks of length, CRC (not
// read here), kind and payload.
std::vector<std::uint8_t> replay_with(const std::vector<std::vector<std::uint8_t>>& chunks) {
  std::vector<std::uint8_t> bytes = {'K', 'R', 'P', 'L', 1};
  for (const auto& chunk : chunks) {
    const auto length = static_cast<std::uint32_t>(chunk.size() - 1);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    for (int i = 0; i < 4; ++i) bytes.push_back(0);
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  }
  return bytes;
}

TEST(CheckTimeLimit, ComesFromTheFramesTheEndingClaimsAndIsCapped) {
  // kind 3, score "8.52", kills 4 (zigzag 8), frames 1207 (varint b7 09), name, how.
  const std::vector<std::uint8_t> ending = {3, 4, '8', '.', '5', '2', 8, 0xb7, 0x09, 0, 1};
  const std::vector<std::uint8_t> header = {1, 0, 0, 0};
  EXPECT_EQ(claimed_frames(replay_with({header, ending})), 1207u);
  EXPECT_EQ(claimed_frames(replay_with({header})), std::nullopt) << "no ending";
  EXPECT_EQ(claimed_frames(replay_with({header, {3, 9, 'x'}})), std::nullopt) << "cut short";
  auto torn = replay_with({header, ending});
  torn.resize(torn.size() - 3);
  EXPECT_EQ(claimed_frames(torn), std::nullopt);
  EXPECT_EQ(claimed_frames({'K', 'R'}), std::nullopt);

  ScoreCheckOptions options;  // 5 s to start, 200 us a frame, at most 60 s
  const struct {
    std::optional<std::uint64_t> frames;
    milliseconds limit;
  } cases[] = {
      {0, milliseconds(5000)},
      {18000, milliseconds(8600)},  // five minutes
      {285000, milliseconds(60000)},
      {5184000, milliseconds(60000)},
      {UINT64_MAX, milliseconds(60000)},  // no overflow
      {std::nullopt, milliseconds(60000)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(check_time_limit(options, c.frames), c.limit) << c.frames.value_or(0);
}

}  // namespace
}  // namespace services::games
