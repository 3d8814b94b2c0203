/*
 * Runs requests against one NodeStore on a single worker thread. Public calls wrap their work in a
 * Job, queue it under mutex_ and return a task; run() takes jobs from the front, and the job
 * itself settles that task. A job that returns false goes back to the front, so later jobs cannot
 * overtake it. Subscribers sit under their own mutex and hear of changes from the worker, after a
 * write or when the file's data version moves. The store and the retry state belong to the worker
 * and need no lock.
 */
#include "services/cloud/sqlite_database_backend.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/sqlite/database.h"

namespace services::cloud {

SqliteDatabaseBackend::SqliteDatabaseBackend(std::filesystem::path file, std::size_t queue_limit,
                                             std::chrono::milliseconds poll_interval,
                                             std::chrono::milliseconds longest_retry)
    : file_(std::move(file)),
      queue_limit_(queue_limit),
      poll_interval_(poll_interval),
      longest_retry_(longest_retry) {
  // Started in the body, once the members that run() uses are built.
  worker_ = std::thread([this] { run(); });
}

SqliteDatabaseBackend::~SqliteDatabaseBackend() {
  {
    // Set under the mutex, so the worker cannot miss it between testing its condition and going to
    // sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Waits until run() has also dealt with the jobs left in the queue, since it uses this object's
  // members to the end.
  worker_.join();
}

template <class T>
Task<T> SqliteDatabaseBackend::enqueue(
    std::function<bool(NodeStore*, std::string&, const TaskCompletionSource<T>&)> fn, bool writes) {
  TaskCompletionSource<T> source;
  auto task = source.task();
  {
    std::lock_guard lock(mutex_);
    // Refusals are settled under the lock; no continuation can run there, because the caller does
    // not hold the task yet.
    if (stopping_) {
      source.set_cancelled("the database is shutting down");
      return task;
    }
    if (jobs_.size() >= queue_limit_) {
      source.set_error("database queue is full");
      return task;
    }
    // The three closures share one completion source. A job put back in the queue keeps its task
    // pending, and one that is dropped unfinished ends it cancelled.
    jobs_.push_back(
        Job{[fn = std::move(fn), source](NodeStore* store, std::string& error) {
              return fn(store, error, source);
            },
            [source](const std::string& error) { source.set_error(error); },
            [source] { source.set_cancelled("the database was closed before the request ran"); },
            writes});
  }
  wake_.notify_one();
  return task;
}

Task<void> SqliteDatabaseBackend::write(std::vector<Write> writes) {
  return enqueue<void>(
      [writes = std::move(writes)](NodeStore* store, std::string& error,
                                   const TaskCompletionSource<void>& done) {
        if (!store) return false;  // not open yet: tried again
        const auto failure = store->apply(writes);
        if (!failure) {
          // Continuations attached to the task run here on the worker, before subscribers are told
          // of the write, so a slow one delays the whole queue.
          done.set_result();
          return true;
        }
        // A passing failure leaves the task pending and returns false, so the same writes are
        // applied again later. Any other failure faults the task and returns true; otherwise it
        // would block the jobs behind it forever.
        if (engine::sqlite::is_busy(failure->code) ||
            engine::sqlite::is_unwritable(failure->code)) {
          error = "database write failed: " + failure->message;
          return false;
        }
        done.set_error("database write failed: " + failure->message);
        return true;
      },
      true);
}

Task<DataSnapshot> SqliteDatabaseBackend::read(Path path) {
  return enqueue<DataSnapshot>(
      [path = std::move(path)](NodeStore* store, std::string& error,
                               const TaskCompletionSource<DataSnapshot>& done) {
        if (!store) {
          // With no store, error arrives already holding the reason the file could not be opened.
          done.set_error(error);
          return true;
        }
        std::string why;
        auto snapshot = store->read(path, why);
        if (snapshot)
          done.set_result(std::move(*snapshot));
        else
          done.set_error(why);
        // True even after a failed read: the task is settled, so the job must not be queued again.
        return true;
      },
      false);
}

Task<void> SqliteDatabaseBackend::run_on_worker(std::function<void()> fn) {
  // Queued as a non-write, so it runs even when the store is not open, but is cancelled if still
  // waiting at shutdown.
  return enqueue<void>(
      [fn = std::move(fn)](NodeStore*, std::string&, const TaskCompletionSource<void>& done) {
        fn();
        done.set_result();
        return true;
      },
      false);
}

std::uint64_t SqliteDatabaseBackend::subscribe(Path path,
                                               std::function<void(const NodeChange&)> on_change) {
  std::uint64_t id;
  {
    std::lock_guard lock(subscribers_mutex_);
    id = next_subscriber_++;
    // An empty last state marks the subscriber as new, so its first state is delivered whatever it
    // is, an error included.
    subscribers_.emplace(id, Subscriber{std::move(path), std::move(on_change), std::nullopt});
  }
  {
    std::lock_guard lock(mutex_);
    new_subscribers_ = true;
  }
  wake_.notify_one();
  return id;
}

void SqliteDatabaseBackend::unsubscribe(std::uint64_t id) {
  std::lock_guard lock(subscribers_mutex_);
  subscribers_.erase(id);
}

bool SqliteDatabaseBackend::open_store() {
  std::string error;
  store_ = NodeStore::open(file_.string(), error);
  if (store_) {
    // Taken as the baseline, so the next poll reports only changes made after opening.
    data_version_ = store_->data_version();
    return true;
  }
  open_error_ = "cannot open the cloud database " + file_.string() + ": " + error;
  return false;
}

void SqliteDatabaseBackend::failed(const std::string& error) {
  // Only the first failure in a row is logged; recovered() arms the message again.
  if (!failing_) {
    failing_ = true;
    engine::log_error(error + "; writes are kept and tried again in the background");
  }
  retry_at_ = std::chrono::steady_clock::now() + retry_pause_;
  // Doubles up to the limit: 50, 100, 200 ms and so on; with a limit of 5000, 3200 is followed by
  // 5000.
  retry_pause_ = std::min(retry_pause_ * 2, longest_retry_);
}

void SqliteDatabaseBackend::recovered() {
  retry_pause_ = std::chrono::milliseconds(50);
  if (!failing_) return;
  failing_ = false;
  engine::log_info("the cloud database " + file_.string() +
                   " can be written again; the writes kept meanwhile are stored");
}

void SqliteDatabaseBackend::notify_subscribers(bool only_new) {
  // Read the watched nodes without holding the lock, so subscribing and
  // unsubscribing on the main thread never wait for the file.
  std::vector<std::pair<std::uint64_t, Path>> watched;
  {
    std::lock_guard lock(subscribers_mutex_);
    for (const auto& [id, subscriber] : subscribers_)
      if (!only_new || !subscriber.last) watched.emplace_back(id, subscriber.path);
  }
  std::vector<std::pair<std::uint64_t, NodeChange>> states;
  states.reserve(watched.size());
  for (const auto& [id, path] : watched) {
    NodeChange change;
    std::string error;
    std::optional<DataSnapshot> snapshot;
    if (store_) snapshot = store_->read(path, error);
    // A failed read is a state too, so listeners learn of the error instead of keeping an old
    // value unawares.
    if (snapshot)
      change.snapshot = std::move(*snapshot);
    else
      change.error = store_ ? error : open_error_;
    states.emplace_back(id, std::move(change));
  }
  std::lock_guard lock(subscribers_mutex_);
  for (auto& [id, change] : states) {
    const auto it = subscribers_.find(id);
    // Unsubscribed while the nodes were being read.
    if (it == subscribers_.end()) continue;
    auto& subscriber = it->second;
    // Each pass reads every chosen node, so this comparison is what keeps a write elsewhere in the
    // tree from calling listeners whose node did not change.
    if (subscriber.last && subscriber.last->error == change.error &&
        subscriber.last->snapshot == change.snapshot)
      continue;
    subscriber.last = std::move(change);
    // Called with subscribers_mutex_ held, so the callback must not subscribe or unsubscribe on
    // this backend: the mutex is not recursive.
    subscriber.on_change(*subscriber.last);
  }
}

void SqliteDatabaseBackend::run() {
  if (!open_store()) failed(open_error_);
  auto last_poll = std::chrono::steady_clock::now();
  while (true) {
    std::optional<Job> job;
    std::deque<Job> unanswerable;
    bool new_subscribers = false;
    {
      std::unique_lock lock(mutex_);
      // While failing, the first job (a write) waits for the retry.
      const auto ready = [&] {
        return stopping_ || new_subscribers_ ||
               (!jobs_.empty() && (!failing_ || std::chrono::steady_clock::now() >= retry_at_));
      };
      if (failing_)
        wake_.wait_until(
            lock, std::min(retry_at_, std::chrono::steady_clock::now() + poll_interval_), ready);
      else
        wake_.wait_for(lock, poll_interval_, ready);
      // Leaves before taking a job, so everything still queued is handled after the loop.
      if (stopping_) break;
      if (!store_) {
        // Reads cannot wait for a file that may never open: they fault at
        // once; writes stay queued in order.
        std::deque<Job> writes;
        for (auto& queued : jobs_)
          (queued.writes ? writes : unanswerable).push_back(std::move(queued));
        jobs_.swap(writes);
      }
      if (!jobs_.empty() && (!failing_ || std::chrono::steady_clock::now() >= retry_at_)) {
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      new_subscribers = std::exchange(new_subscribers_, false);
    }
    // Run without mutex_, because settling a task runs its continuations here and they may queue
    // new requests.
    for (auto& read : unanswerable) {
      std::string error = open_error_;
      read.run(nullptr, error);
    }
    if (job) {
      if (!store_ && !open_store()) {
        failed(open_error_);
      }
      std::string error = open_error_;
      if (job->run(store_ ? &*store_ : nullptr, error)) {
        if (store_) recovered();
        // Our own writes do not move the data version; look at once.
        if (job->writes) notify_subscribers(false);
      } else {
        // A failed open has already been counted above; counting it again would double the pause
        // twice for one attempt.
        if (store_) failed(error);
        std::lock_guard lock(mutex_);
        jobs_.push_front(std::move(*job));  // first again, tried after the pause
      }
    }
    // Only subscribers without a last state are read here, so a new one gets its first value
    // without waiting for a change.
    if (new_subscribers) notify_subscribers(true);
    const auto now = std::chrono::steady_clock::now();
    if (now - last_poll >= poll_interval_) {
      last_poll = now;
      if (store_) {
        const auto version = store_->data_version();
        if (version != data_version_) {
          // Stored before the reads, so a change landing during them is seen as a new version at
          // the next poll.
          data_version_ = version;
          notify_subscribers(false);
        }
      }
    }
  }
  std::deque<Job> abandoned;
  {
    // With stopping_ set, enqueue() refuses new jobs, so this swap takes the last of them.
    std::lock_guard lock(mutex_);
    abandoned.swap(jobs_);
  }
  // Writes already accepted are local and quick: carry them out, so a score
  // saved just before the game quits is not lost. Reads have nobody left to
  // hear them and are cancelled.
  if (!store_) open_store();
  int lost = 0;
  std::string last_error;
  for (auto& job : abandoned) {
    if (!job.writes) {
      job.cancel();
      continue;
    }
    std::string error = open_error_;
    // One attempt each, without a pause, so shutdown does not wait out the retries. A write that
    // fails does not stop the later ones from being tried.
    if (!job.run(store_ ? &*store_ : nullptr, error)) {
      job.fail("the database closed before the write could be stored (" + error + ")");
      ++lost;
      last_error = error;
    }
  }
  if (lost > 0) {
    engine::log_error("the cloud database " + file_.string() + " closed before " +
                      std::to_string(lost) + " queued writes could be stored (" + last_error + ")");
  }
}

}  // namespace services::cloud
