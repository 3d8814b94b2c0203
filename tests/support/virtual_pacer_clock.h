#pragma once

#include <cstdint>
#include <vector>

#include "engine/platform/frame_pacer.h"

namespace test_support {

// Time that moves only when a test's frame "works" or the pacer sleeps.
class VirtualPacerClock final : public engine::PacerClock {
 public:
  static constexpr std::int64_t kMs = 1'000'000;
  std::int64_t now = 5'000 * kMs;
  std::vector<std::int64_t> sleeps;  // how long each sleep was
  std::int64_t now_ns() override { return now; }
  void sleep_until_ns(std::int64_t deadline) override {
    sleeps.push_back(deadline - now);
    if (deadline > now) now = deadline;
  }
};

}  // namespace test_support
