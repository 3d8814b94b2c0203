#include "engine/render/band_workers.h"

#include <algorithm>
#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace engine::render {

BandWorkers::BandWorkers(int helpers) {
  // No more helpers than the machine has other cores: they would only take
  // turns with the caller.
  const auto cores = static_cast<int>(std::thread::hardware_concurrency());
  helpers_ = std::max(0, cores > 0 ? std::min(helpers, cores - 1) : helpers);
}

BandWorkers::~BandWorkers() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void BandWorkers::start() {
  if (!threads_.empty()) return;
  threads_.reserve(static_cast<std::size_t>(helpers_));
  for (int i = 0; i < helpers_; ++i) threads_.emplace_back([this] { serve(); });
}

namespace {

// How long a helper keeps looking for the next run before it sleeps: the
// runs of one drawing come within a frame of each other, and waking a
// sleeping thread takes longer than a band's work.
constexpr auto kKeenFor = std::chrono::microseconds(2000);

void pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

}  // namespace

void BandWorkers::serve() {
  std::uint64_t seen = 0;
  for (;;) {
    const auto since = std::chrono::steady_clock::now();
    for (int i = 0; generation_.load(std::memory_order_acquire) == seen && !stopping_; ++i) {
      pause();
      if (i % 64 == 63 && std::chrono::steady_clock::now() - since > kKeenFor) break;
    }
    {
      std::unique_lock lock(mutex_);
      ++sleeping_;
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      --sleeping_;
      if (stopping_) return;
      seen = generation_;
    }
    work();
  }
}

void BandWorkers::work() {
  for (;;) {
    int band = 0;
    {
      const std::lock_guard lock(mutex_);
      if (next_band_ >= bands_) return;
      band = next_band_++;
    }
    job_(context_, band);
    if (unfinished_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      // The caller may be asleep by now: taking the lock orders this after
      // its look at unfinished_.
      const std::lock_guard lock(mutex_);
      done_.notify_one();
    }
  }
}

void BandWorkers::run(Job job, void* context, int bands) {
  if (bands <= 0) return;
  if (helpers_ == 0 || bands == 1) {
    for (int band = 0; band < bands; ++band) job(context, band);
    return;
  }
  start();
  {
    const std::lock_guard lock(mutex_);
    job_ = job;
    context_ = context;
    bands_ = bands;
    next_band_ = 0;
    unfinished_ = bands;
    generation_.fetch_add(1, std::memory_order_release);
    if (sleeping_ > 0) wake_.notify_all();
  }
  work();
  // The last bands are a moment from done: looked for before sleeping.
  const auto since = std::chrono::steady_clock::now();
  for (int i = 0; unfinished_.load(std::memory_order_acquire) != 0; ++i) {
    pause();
    if (i % 64 == 63 && std::chrono::steady_clock::now() - since > kKeenFor) break;
  }
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return unfinished_.load(std::memory_order_acquire) == 0; });
}

}  // namespace engine::render
