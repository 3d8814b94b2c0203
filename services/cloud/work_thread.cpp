/*
 * Runs posted jobs one at a time on a single thread, outside the mutex, so a job may itself post
 * more work without deadlocking.
 */
#include "services/cloud/work_thread.h"

namespace services::cloud {

WorkThread::WorkThread() : thread_([this] { run(); }) {}

WorkThread::~WorkThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void WorkThread::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void WorkThread::run() {
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      // Stopping wins over queued work: the loop leaves with jobs still waiting, and only one
      // already running gets to finish.
      if (stopping_) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(jobs_);
  }
  // Destroyed here, on the worker, so abandoned tasks end before join().
  dropped.clear();
}

}  // namespace services::cloud
