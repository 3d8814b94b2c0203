#include "engine/render/band_workers.h"

#include <algorithm>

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

void BandWorkers::serve() {
  std::uint64_t seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    // Asleep in the kernel between runs: a game idling in a menu costs no
    // core, whatever it drew last.
    wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    work(lock);
  }
}

void BandWorkers::work(std::unique_lock<std::mutex>& lock) {
  while (next_band_ < bands_) {
    const int band = next_band_++;
    lock.unlock();
    job_(context_, band);
    lock.lock();
    if (--unfinished_ == 0) done_.notify_one();
  }
}

void BandWorkers::run(Job job, void* context, int bands) {
  if (bands <= 0) return;
  if (helpers_ == 0 || bands == 1) {
    for (int band = 0; band < bands; ++band) job(context, band);
    return;
  }
  start();
  std::unique_lock lock(mutex_);
  job_ = job;
  context_ = context;
  bands_ = bands;
  next_band_ = 0;
  unfinished_ = bands;
  ++generation_;
  wake_.notify_all();
  work(lock);
  done_.wait(lock, [&] { return unfinished_ == 0; });
  // Helpers that wake late find no band left and go back to sleep.
  bands_ = 0;
  next_band_ = 0;
}

}  // namespace engine::render
