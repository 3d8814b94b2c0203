/*
 * Writes queued changes to a store on its own thread and keeps trying when the store fails. The
 * owner counts changes in through queued_locked(), and run() takes them from the target and moves
 * `written_` up to the count it saw. Taking and settling happen under `mutex_`, the slow write
 * without it.
 */
#include "engine/sqlite/background_writer.h"

#include <algorithm>
#include <utility>

#include "engine/core/log.h"

namespace engine::sqlite {

BackgroundWriter::BackgroundWriter(WriteTarget& target, Options options)
    : target_(target), options_(std::move(options)) {}

BackgroundWriter::~BackgroundWriter() {
  stop();
}

void BackgroundWriter::stop() {
  {
    // Setting the flag under the lock keeps it from slipping in between run()'s check and its
    // wait, which would lose the wake-up and hang the join.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BackgroundWriter::start() {
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

void BackgroundWriter::fail_at_start(const std::string& reason) {
  std::lock_guard lock(mutex_);
  failing_ = true;
  log_failure(reason);
}

void BackgroundWriter::log_failure(const std::string& reason) const {
  log_error(options_.label + ": cannot write to " + options_.file + " (" + reason +
            "); the changes are kept and tried again in the background");
}

// The caller must hold `mutex_`, which guards the counters.
void BackgroundWriter::queued_locked() {
  ++queued_;
  wake_.notify_one();
}

bool BackgroundWriter::wait_written(std::chrono::milliseconds deadline) {
  std::unique_lock lock(mutex_);
  // Changes queued after this point are not waited for; false means the deadline passed first.
  const std::uint64_t target = queued_;
  return written_cv_.wait_for(lock, deadline, [&] { return written_ >= target; });
}

bool BackgroundWriter::failing() const {
  std::lock_guard lock(mutex_);
  return failing_;
}

void BackgroundWriter::retry_now() {
  {
    std::lock_guard lock(mutex_);
    retry_now_ = true;
  }
  wake_.notify_all();
}

void BackgroundWriter::run() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock lock(mutex_);
  std::chrono::milliseconds pause = options_.first_retry;
  Clock::time_point retry_at{};
  while (true) {
    if (stopping_) {
      // One last try at what is queued, unless the store is failing: then
      // the owner has waited as long as it would, and says what is left.
      if (failing_ || written_ == queued_) break;
    } else if (written_ == queued_) {
      wake_.wait(lock);
      continue;
    } else if (failing_ && !retry_now_ && Clock::now() < retry_at) {
      wake_.wait_until(lock, retry_at);
      continue;
    }
    retry_now_ = false;
    // Noted before the lock is released: if 5 are queued now and 7 by the end of the write, only 5
    // count as written and the loop goes round again.
    const std::uint64_t generation = queued_;
    bool ok = true;
    Error error;
    if (target_.take_queued()) {
      lock.unlock();
      ok = target_.write_taken(error);
      lock.lock();
      target_.settle_taken(ok);
    }
    if (ok) {
      written_ = generation;
      pause = options_.first_retry;
      if (failing_) {
        failing_ = false;
        log_info(options_.label + ": " + options_.file +
                 " can be written again; everything kept meanwhile is now stored");
      }
      written_cv_.notify_all();
      continue;
    }
    if (!failing_) {
      failing_ = true;
      log_failure(error.message);
    }
    // From a first pause of 1 second the waits run 1, 2, 4 and so on up to the longest; a success
    // resets them.
    retry_at = Clock::now() + pause;
    pause = std::min(pause * 2, options_.longest_retry);
  }
}

}  // namespace engine::sqlite
