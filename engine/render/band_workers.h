#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace engine::render {

// A few threads that share one job over bands of a picture: run(job, bands)
// calls job(band) for every band once, the calling thread taking its share,
// and returns when all are done. The threads are started by the first run
// and sleep on a condition variable between runs (none spins); nothing is
// allocated after that. Whatever splits
// its work this way must give each band pixels no other band touches, so
// the picture comes out the same however many bands there are.
class BandWorkers {
 public:
  using Job = void (*)(void* context, int band);

  // At most `helpers` threads besides the caller, and one fewer than the
  // machine's cores.
  explicit BandWorkers(int helpers);
  ~BandWorkers();
  BandWorkers(const BandWorkers&) = delete;
  BandWorkers& operator=(const BandWorkers&) = delete;

  // The most bands one run works on at once: the helpers and the caller.
  int threads() const { return helpers_ + 1; }
  void run(Job job, void* context, int bands);
  // Starts the threads now rather than at the first run.
  void start();

 private:
  void serve();
  // Takes bands of the current run until none is left; `lock` holds mutex_
  // except while a band is drawn.
  void work(std::unique_lock<std::mutex>& lock);

  int helpers_ = 0;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  // All below under mutex_.
  std::uint64_t generation_ = 0;  // one per run
  Job job_ = nullptr;
  void* context_ = nullptr;
  int bands_ = 0;
  int next_band_ = 0;
  int unfinished_ = 0;  // bands of the current run not done yet
  bool stopping_ = false;
};

}  // namespace engine::render
