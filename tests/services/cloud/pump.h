#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "engine/core/main_thread.h"
#include "services/cloud/task.h"

namespace services_test {

// Plays the frame loop: drains the main-thread queue until `done` holds or
// a generous limit passes (the limit only guards against a hang).
inline bool pump_until(engine::MainThreadQueue& queue, const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    queue.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

template <class T>
bool finishes(const services::cloud::Task<T>& task) {
  return task.wait_for(std::chrono::seconds(10));
}

}  // namespace services_test
