#pragma once

#include <cstdint>
#include <random>

namespace engine {

// Seedable random numbers. One instance lives in the engine; seeding it makes a
// headless run repeatable.
class Random {
 public:
  explicit Random(std::uint64_t seed = 0x4B4F5256414EULL) : rng_(seed) {}

  void seed(std::uint64_t s) { rng_.seed(s); }

  // Uniform on the closed range [a, b]: both ends can come out.
  float range(float a, float b) {
    const double u = static_cast<double>(rng_()) / static_cast<double>(std::mt19937_64::max());
    return static_cast<float>(a + (static_cast<double>(b) - a) * u);
  }

  // Uniform on the half-open range [a, b); returns a when b <= a.
  int range_int(int a, int b) {
    if (b <= a) return a;
    std::uniform_int_distribution<int> d(a, b - 1);
    return d(rng_);
  }

  std::uint64_t next_u64() { return rng_(); }

 private:
  std::mt19937_64 rng_;
};

}  // namespace engine
