#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

#include "engine/core/std_compat.h"

namespace engine {

// What a suspended routine is waiting for.
struct RoutineWait {
  enum class Kind { None, GameSeconds, RealSeconds, NextFrame, EndOfFrame, Until };
  Kind kind = Kind::None;
  double until_time = 0.0;          // game or real time at which the wait is over
  std::uint64_t issued_frame = 0;   // a wait never ends in the frame that issued it
  std::function<bool()> predicate;  // for Until
};

// A routine is a C++20 coroutine owned by a behaviour. It runs synchronously up
// to its first wait when started, then resumes on the frame loop's schedule.
class Routine {
 public:
  struct promise_type {
    RoutineWait wait;
    class RoutineScheduler* scheduler = nullptr;

    Routine get_return_object() { return Routine(coro::handle<promise_type>::from_promise(*this)); }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  using Handle = coro::handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  ~Routine() {
    if (handle_) handle_.destroy();
  }
  Handle release() { return std::exchange(handle_, {}); }

 private:
  Handle handle_;
};

// Awaitables. The scheduler fills in the times when the routine suspends.
struct WaitGameSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};
struct WaitRealSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};
struct WaitNextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};
struct WaitEndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};
struct WaitUntil {
  std::function<bool()> predicate;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

inline WaitGameSeconds wait_seconds(float s) {
  return {s};
}
inline WaitRealSeconds wait_real_seconds(float s) {
  return {s};
}
inline WaitNextFrame next_frame() {
  return {};
}
inline WaitEndOfFrame end_of_frame() {
  return {};
}
inline WaitUntil wait_until(std::function<bool()> p) {
  return {std::move(p)};
}

}  // namespace engine
