#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

// Work handed to the main thread from anywhere (SDK worker threads, or code
// that must not run a callback inside the call that promised it). The frame
// loop drains it once per frame, after input and before the fixed steps.
class MainThreadQueue {
 public:
  void post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(fn));
  }

  // Runs everything posted before this call; work posted while draining waits
  // for the next frame, so a callback can never run inside the call that
  // posted it.
  void drain() {
    {
      std::lock_guard lock(mutex_);
      running_.swap(pending_);
    }
    for (auto& fn : running_) fn();
    running_.clear();
  }

  bool empty() const {
    std::lock_guard lock(mutex_);
    return pending_.empty();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> pending_;
  std::vector<std::function<void()>> running_;
};

}  // namespace engine
