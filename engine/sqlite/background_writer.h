#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "engine/sqlite/database.h"

// The thread that writes a store's changes behind the frame. The store keeps
// its own queue (coalesced as suits it) under the writer's mutex and calls
// queued() after adding to it; the writer takes everything queued, writes it
// in one go and, when that fails (locked, full, read-only, not open yet),
// puts it back and tries again later with a growing pause. Nothing is
// dropped while it waits. One line is logged when writing starts to fail and
// one when it works again.
namespace engine::sqlite {

// What the writer drives. Every call comes from the writer thread.
class WriteTarget {
 public:
  virtual ~WriteTarget() = default;
  // Called with the writer's mutex held: move everything queued into a batch
  // of the target's own. False when nothing was queued.
  virtual bool take_queued() = 0;
  // Without the mutex: open the store if it is not (or no longer) open and
  // write the taken batch, in one transaction. False with `error` filled
  // when it could not; the batch must then be left as it was.
  virtual bool write_taken(Error& error) = 0;
  // With the mutex held, after write_taken(): the batch is on disk (`ok`),
  // or it goes back in front of whatever was queued meanwhile.
  virtual void settle_taken(bool ok) = 0;
};

class BackgroundWriter {
 public:
  struct Options {
    std::string label;  // starts each line: "Preferences", "Games-service store"
    std::string file;   // named in each line
    std::chrono::milliseconds first_retry{50};
    std::chrono::milliseconds longest_retry{5000};
  };

  BackgroundWriter(WriteTarget& target, Options options);
  // Stops the thread after one last try at what is queued (unless the store
  // is failing, when the owner has already waited as long as it would).
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  void start();
  // Before start(): the store could not be opened for writing; logs the
  // failure line now, so the first failed write does not log it again.
  void fail_at_start(const std::string& reason);
  // Ends the thread (see the destructor); harmless when already stopped.
  void stop();

  // Guards the target's queue.
  std::mutex& mutex() { return mutex_; }
  // With mutex() held: something was added to the queue.
  void queued_locked();
  // Waits up to `deadline` until everything queued so far is on disk.
  bool wait_written(std::chrono::milliseconds deadline);
  // Whether the last try failed (and a retry is scheduled).
  bool failing() const;
  // Asks for a try now rather than at the scheduled retry (a test, or the
  // owner knowing the store is back).
  void retry_now();

 private:
  void run();
  void log_failure(const std::string& reason) const;

  WriteTarget& target_;
  const Options options_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable written_cv_;
  std::uint64_t queued_ = 0;   // generations handed over
  std::uint64_t written_ = 0;  // generations on disk
  bool failing_ = false;
  bool stopping_ = false;
  bool retry_now_ = false;
  std::thread thread_;
};

}  // namespace engine::sqlite
