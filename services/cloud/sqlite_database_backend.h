#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "services/cloud/database_backend.h"
#include "services/cloud/node_store.h"

namespace services::cloud {

// The embedded realtime database: a NodeStore file driven by one worker
// thread. Requests wait in a bounded queue; when it is full a new request
// faults at once ("database queue is full") instead of blocking the frame.
// Changes made by other processes on the same file are noticed by polling
// the file's data version a few times a second. A file that cannot be opened
// (or a write that fails because the file is locked, full or read-only) is
// retried in the background with a growing pause: writes wait in order and
// finish once they land, one line says when the store fails and one when it
// recovers. Reads while the file is not open fault at once with the reason.
class SqliteDatabaseBackend final : public DatabaseBackend {
 public:
  static constexpr std::size_t kDefaultQueueLimit = 1024;
  static constexpr std::chrono::milliseconds kDefaultPollInterval{200};

  static constexpr std::chrono::milliseconds kDefaultLongestRetry{5000};

  explicit SqliteDatabaseBackend(std::filesystem::path file,
                                 std::size_t queue_limit = kDefaultQueueLimit,
                                 std::chrono::milliseconds poll_interval = kDefaultPollInterval,
                                 std::chrono::milliseconds longest_retry = kDefaultLongestRetry);
  // Stops the worker after the request it is running; requests still
  // queued end cancelled.
  ~SqliteDatabaseBackend() override;

  Task<void> write(std::vector<Write> writes) override;
  Task<DataSnapshot> read(Path path) override;
  std::uint64_t subscribe(Path path, std::function<void(const NodeChange&)> on_change) override;
  void unsubscribe(std::uint64_t id) override;

  // Runs fn on the worker in queue order, like any request. Tests use it to
  // hold the worker still.
  Task<void> run_on_worker(std::function<void()> fn);

 private:
  struct Job {
    // False (with `error`) when it could not be done for a passing reason
    // and should be tried again; the task is then not finished yet.
    std::function<bool(NodeStore*, std::string& error)> run;
    std::function<void(const std::string& error)> fail;
    std::function<void()> cancel;
    bool writes = false;
  };
  struct Subscriber {
    Path path;
    std::function<void(const NodeChange&)> on_change;
    std::optional<NodeChange> last;
  };

  template <class T>
  Task<T> enqueue(std::function<bool(NodeStore*, std::string&, const TaskCompletionSource<T>&)> fn,
                  bool writes);
  void run();
  bool open_store();
  void failed(const std::string& error);
  void recovered();
  void notify_subscribers(bool only_new);

  const std::filesystem::path file_;
  const std::size_t queue_limit_;
  const std::chrono::milliseconds poll_interval_;
  const std::chrono::milliseconds longest_retry_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  bool new_subscribers_ = false;

  // Held while a subscriber is told of a change, so unsubscribe() can
  // promise that no call is still under way when it returns.
  std::mutex subscribers_mutex_;
  std::map<std::uint64_t, Subscriber> subscribers_;
  std::uint64_t next_subscriber_ = 1;

  // Worker-only state.
  std::optional<NodeStore> store_;
  std::string open_error_;
  std::int64_t data_version_ = -1;
  bool failing_ = false;
  std::chrono::milliseconds retry_pause_{50};
  std::chrono::steady_clock::time_point retry_at_{};

  std::thread worker_;
};

}  // namespace services::cloud
