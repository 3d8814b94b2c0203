#include "services/cloud/sqlite_database_backend.h"

#include "engine/core/log.h"

namespace services::cloud {

SqliteDatabaseBackend::SqliteDatabaseBackend(std::filesystem::path file, std::size_t queue_limit,
                                             std::chrono::milliseconds poll_interval)
    : file_(std::move(file)), queue_limit_(queue_limit), poll_interval_(poll_interval) {
  worker_ = std::thread([this] { run(); });
}

SqliteDatabaseBackend::~SqliteDatabaseBackend() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

template <class T>
Task<T> SqliteDatabaseBackend::enqueue(
    std::function<void(NodeStore*, const std::string&, const TaskCompletionSource<T>&)> fn,
    bool writes) {
  TaskCompletionSource<T> source;
  auto task = source.task();
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      source.set_cancelled("the database is shutting down");
      return task;
    }
    if (jobs_.size() >= queue_limit_) {
      source.set_error("database queue is full");
      return task;
    }
    jobs_.push_back(
        Job{[fn = std::move(fn), source](NodeStore* store, const std::string& error) {
              fn(store, error, source);
            },
            [source] { source.set_cancelled("the database was closed before the request ran"); },
            writes});
  }
  wake_.notify_one();
  return task;
}

Task<void> SqliteDatabaseBackend::write(std::vector<Write> writes) {
  return enqueue<void>(
      [writes = std::move(writes)](NodeStore* store, const std::string& open_error,
                                   const TaskCompletionSource<void>& done) {
        if (!store) return void(done.set_error(open_error));
        if (auto error = store->apply(writes))
          return void(done.set_error("database write failed: " + *error));
        done.set_result();
      },
      true);
}

Task<DataSnapshot> SqliteDatabaseBackend::read(Path path) {
  return enqueue<DataSnapshot>(
      [path = std::move(path)](NodeStore* store, const std::string& open_error,
                               const TaskCompletionSource<DataSnapshot>& done) {
        if (!store) return void(done.set_error(open_error));
        done.set_result(store->read(path));
      },
      false);
}

Task<void> SqliteDatabaseBackend::run_on_worker(std::function<void()> fn) {
  return enqueue<void>(
      [fn = std::move(fn)](NodeStore*, const std::string&, const TaskCompletionSource<void>& done) {
        fn();
        done.set_result();
      },
      false);
}

std::uint64_t SqliteDatabaseBackend::subscribe(Path path,
                                               std::function<void(const NodeChange&)> on_change) {
  std::uint64_t id;
  {
    std::lock_guard lock(subscribers_mutex_);
    id = next_subscriber_++;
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

void SqliteDatabaseBackend::open_store() {
  std::string error;
  store_ = NodeStore::open(file_.string(), error);
  if (store_) {
    data_version_ = store_->data_version();
    return;
  }
  open_error_ = "cannot open the cloud database " + file_.string() + ": " + error;
  engine::log_error(open_error_);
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
    if (store_)
      change.snapshot = store_->read(path);
    else
      change.error = open_error_;
    states.emplace_back(id, std::move(change));
  }
  std::lock_guard lock(subscribers_mutex_);
  for (auto& [id, change] : states) {
    const auto it = subscribers_.find(id);
    if (it == subscribers_.end()) continue;
    auto& subscriber = it->second;
    if (subscriber.last && subscriber.last->error == change.error &&
        subscriber.last->snapshot == change.snapshot)
      continue;
    subscriber.last = std::move(change);
    subscriber.on_change(*subscriber.last);
  }
}

void SqliteDatabaseBackend::run() {
  open_store();
  auto last_poll = std::chrono::steady_clock::now();
  while (true) {
    std::optional<Job> job;
    bool new_subscribers = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, poll_interval_,
                     [&] { return stopping_ || !jobs_.empty() || new_subscribers_; });
      if (stopping_) break;
      if (!jobs_.empty()) {
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      new_subscribers = std::exchange(new_subscribers_, false);
    }
    if (job) {
      job->run(store_ ? &*store_ : nullptr, open_error_);
      // Our own writes do not move the data version; look at once.
      if (job->writes) notify_subscribers(false);
    }
    if (new_subscribers) notify_subscribers(true);
    const auto now = std::chrono::steady_clock::now();
    if (now - last_poll >= poll_interval_) {
      last_poll = now;
      if (store_) {
        const auto version = store_->data_version();
        if (version != data_version_) {
          data_version_ = version;
          notify_subscribers(false);
        }
      }
    }
  }
  std::deque<Job> abandoned;
  {
    std::lock_guard lock(mutex_);
    abandoned.swap(jobs_);
  }
  // Writes already accepted are local and quick: carry them out, so a score
  // saved just before the game quits is not lost. Reads have nobody left to
  // hear them and are cancelled.
  for (auto& job : abandoned) {
    if (job.writes)
      job.run(store_ ? &*store_ : nullptr, open_error_);
    else
      job.cancel();
  }
}

}  // namespace services::cloud
