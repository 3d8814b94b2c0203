#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/main_thread.h"

namespace services::cloud {

template <class T>
class Task;
template <class T>
class TaskCompletionSource;

namespace detail {

enum class TaskStatus { Pending, Completed, Faulted, Cancelled };

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// The state every copy of one task shares. Finishing is first-wins and
// thread-safe; continuations run outside the lock on the finishing thread.
template <class T>
class TaskState : public std::enable_shared_from_this<TaskState<T>> {
 public:
  using Continuation = std::function<void(const Task<T>&)>;

  bool finish(TaskStatus status, std::optional<Stored<T>> result, std::string error) {
    std::vector<Continuation> to_run;
    {
      std::lock_guard lock(mutex_);
      if (status_ != TaskStatus::Pending) return false;
      status_ = status;
      result_ = std::move(result);
      error_ = std::move(error);
      to_run.swap(continuations_);
    }
    done_.notify_all();
    const Task<T> task(this->shared_from_this());
    for (auto& fn : to_run) fn(task);
    return true;
  }

  void on_done(Continuation fn) {
    {
      std::lock_guard lock(mutex_);
      if (status_ == TaskStatus::Pending) {
        continuations_.push_back(std::move(fn));
        return;
      }
    }
    fn(Task<T>(this->shared_from_this()));
  }

  TaskStatus status() const {
    std::lock_guard lock(mutex_);
    return status_;
  }
  std::string error() const {
    std::lock_guard lock(mutex_);
    return error_;
  }
  // Only called once finished; the result is never written again after that.
  const std::optional<Stored<T>>& result() const { return result_; }

  void wait() const {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return status_ != TaskStatus::Pending; });
  }
  bool wait_for(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, timeout, [&] { return status_ != TaskStatus::Pending; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable done_;
  TaskStatus status_ = TaskStatus::Pending;
  std::optional<Stored<T>> result_;
  std::string error_;
  std::vector<Continuation> continuations_;
};

// Cancels the task when the last completion source lets go of it unfinished
// (a worker that stopped, a dropped request), so no task waits forever.
template <class T>
struct Settler {
  std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
  ~Settler() { state->finish(TaskStatus::Cancelled, std::nullopt, "the task was abandoned"); }
};

template <class R>
struct Unwrap {
  using type = R;
  static constexpr bool is_task = false;
};
template <class U>
struct Unwrap<Task<U>> {
  using type = U;
  static constexpr bool is_task = true;
};

template <class U>
void forward(const Task<U>& from, TaskCompletionSource<U> to);

// Runs a continuation and settles the task it returned with its outcome; an
// exception thrown by the continuation faults that task with its text.
template <class T, class F>
void run_continuation(
    F& fn, const Task<T>& antecedent,
    TaskCompletionSource<typename Unwrap<std::invoke_result_t<F&, const Task<T>&>>::type> source) {
  using R = std::invoke_result_t<F&, const Task<T>&>;
  try {
    if constexpr (Unwrap<R>::is_task) {
      forward(fn(antecedent), std::move(source));
    } else if constexpr (std::is_void_v<R>) {
      fn(antecedent);
      source.set_result();
    } else {
      source.set_result(fn(antecedent));
    }
  } catch (const std::exception& e) {
    source.set_error(e.what());
  } catch (...) {
    source.set_error("the continuation threw");
  }
}

}  // namespace detail

// The outcome of an asynchronous operation, shared by every copy.
//
// A finished task is in exactly one of three states:
//   is_completed()  ran to completion successfully; result() is valid,
//   is_faulted()    failed; error() says why,
//   is_cancelled()  was given up (e.g. its worker stopped) before running.
// is_done() is true in all three. result() on a task that did not complete
// throws std::logic_error.
template <class T>
class Task {
 public:
  Task() : state_(std::make_shared<detail::TaskState<T>>()) {}

  bool is_done() const { return state_->status() != detail::TaskStatus::Pending; }
  bool is_completed() const { return state_->status() == detail::TaskStatus::Completed; }
  bool is_faulted() const { return state_->status() == detail::TaskStatus::Faulted; }
  bool is_cancelled() const { return state_->status() == detail::TaskStatus::Cancelled; }
  std::string error() const { return state_->error(); }

  decltype(auto) result() const {
    if (!is_completed())
      throw std::logic_error("result() of a task that did not complete: " + error());
    if constexpr (!std::is_void_v<T>) return static_cast<const T&>(*state_->result());
  }

  // Blocks the calling thread; for tools and tests, never for the frame loop.
  void wait() const { state_->wait(); }
  bool wait_for(std::chrono::milliseconds timeout) const { return state_->wait_for(timeout); }

  // Runs fn(task) on the thread that finishes this task, or right here when
  // it has already finished. Returns a task of fn's result; when fn returns
  // a Task<U>, the result is that task's, unwrapped to a Task<U>.
  template <class F>
  auto continue_with(F fn) const {
    using R = std::invoke_result_t<F&, const Task<T>&>;
    TaskCompletionSource<typename detail::Unwrap<R>::type> source;
    auto result = source.task();
    state_->on_done([fn = std::move(fn), source = std::move(source)](const Task<T>& self) mutable {
      detail::run_continuation(fn, self, std::move(source));
    });
    return result;
  }

  // Queues fn(task) to the main thread once this task finishes: it runs in a
  // later drain of `main_thread`, never inside this call, even when the task
  // has already finished. The queue must outlive the task's completion.
  template <class F>
  auto continue_with_main_thread(engine::MainThreadQueue& main_thread, F fn) const {
    using R = std::invoke_result_t<F&, const Task<T>&>;
    TaskCompletionSource<typename detail::Unwrap<R>::type> source;
    auto result = source.task();
    state_->on_done([&main_thread, fn = std::move(fn),
                     source = std::move(source)](const Task<T>& self) mutable {
      main_thread.post([fn = std::move(fn), source = std::move(source), self]() mutable {
        detail::run_continuation(fn, self, std::move(source));
      });
    });
    return result;
  }

  bool same_as(const Task& other) const { return state_ == other.state_; }

 private:
  friend class detail::TaskState<T>;
  friend class TaskCompletionSource<T>;
  explicit Task(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::TaskState<T>> state_;
};

// The producer's side of a task. Copies share the task; the first set_*
// wins and later ones return false. When every copy is gone and the task is
// still pending, it ends cancelled.
template <class T>
class TaskCompletionSource {
 public:
  TaskCompletionSource() : settler_(std::make_shared<detail::Settler<T>>()) {}

  Task<T> task() const { return Task<T>(settler_->state); }

  template <class U = T>
  requires(!std::is_void_v<U>) bool set_result(U value) const {
    return settler_->state->finish(detail::TaskStatus::Completed, std::move(value), {});
  }
  template <class U = T>
  requires std::is_void_v<U>
  bool set_result() const {
    return settler_->state->finish(detail::TaskStatus::Completed, std::monostate{}, {});
  }
  bool set_error(std::string error) const {
    return settler_->state->finish(detail::TaskStatus::Faulted, std::nullopt, std::move(error));
  }
  bool set_cancelled(std::string reason = "the task was cancelled") const {
    return settler_->state->finish(detail::TaskStatus::Cancelled, std::nullopt, std::move(reason));
  }

 private:
  std::shared_ptr<detail::Settler<T>> settler_;
};

namespace detail {

template <class U>
void forward(const Task<U>& from, TaskCompletionSource<U> to) {
  from.continue_with([to = std::move(to)](const Task<U>& inner) {
    if (inner.is_completed()) {
      if constexpr (std::is_void_v<U>)
        to.set_result();
      else
        to.set_result(inner.result());
    } else if (inner.is_faulted()) {
      to.set_error(inner.error());
    } else {
      to.set_cancelled(inner.error());
    }
  });
}

}  // namespace detail

template <class T>
Task<T> make_completed_task(T value) {
  TaskCompletionSource<T> source;
  source.set_result(std::move(value));
  return source.task();
}

inline Task<void> make_completed_task() {
  TaskCompletionSource<void> source;
  source.set_result();
  return source.task();
}

template <class T>
Task<T> make_faulted_task(std::string error) {
  TaskCompletionSource<T> source;
  source.set_error(std::move(error));
  return source.task();
}

}  // namespace services::cloud
