#include "engine/render/band_workers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine::render::BandWorkers;

struct Counts {
  std::vector<std::atomic<int>> per_band = std::vector<std::atomic<int>>(64);
};

void count_band(void* context, int band) {
  static_cast<Counts*>(context)->per_band[static_cast<std::size_t>(band)].fetch_add(1);
}

// Nanoseconds this process's threads but the calling one have spent on a
// core so far (the kernel's own count, /proc/self/task/N/schedstat).
std::uint64_t other_threads_cpu_ns() {
  std::uint64_t total = 0;
  const std::string self = std::to_string(gettid());
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == self) continue;
    std::ifstream stat(task.path() / "schedstat");
    std::uint64_t ns = 0;
    if (stat >> ns) total += ns;
  }
  return total;
}

TEST(BandWorkers, EveryBandOnceInEveryRunThenTheHelpersSleep) {
  BandWorkers workers(3);
  Counts counts;
  for (int run = 0; run < 200; ++run) workers.run(count_band, &counts, 1 + run % 40);
  int want[64] = {};
  for (int run = 0; run < 200; ++run)
    for (int band = 0; band < 1 + run % 40; ++band) ++want[band];
  for (int band = 0; band < 64; ++band)
    ASSERT_EQ(counts.per_band[static_cast<std::size_t>(band)].load(), want[band]) << band;

  // Between runs the helpers sleep: runs a couple of milliseconds apart,
  // as the drawings of a frame come, cost them next to nothing (helpers that
  // kept looking for the next run would spend the whole gap on three cores).
  const std::uint64_t before = other_threads_cpu_ns();
  for (int run = 0; run < 40; ++run) {
    workers.run(count_band, &counts, 9);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const std::uint64_t spent = other_threads_cpu_ns() - before;
  EXPECT_LT(spent, 20'000'000u) << spent / 1000 << " us on the helpers' cores";
}

}  // namespace
