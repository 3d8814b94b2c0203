// How many reads reach the cloud database's backend from one game whose menu
// polls the three notification nodes every frame at 60 frames per second.
//
//   before  every poll is a request of its own (the backend is asked
//           directly, as a database without shared reads would);
//   after   the game's database: a poll joins the read of its node still in
//           flight, and "n1", which the menu also listens to, is answered
//           from the listener's copy.
//
// Each case runs for --seconds of wall-clock time (2 unless told) against
// the embedded backend on a temporary file, with every read made to last
// 0, 5 and 50 ms (a busy disk, a far server). Printed: reads per second that
// reached the backend, polls per second, and polls that faulted (a full
// queue).
//
//   bench_polls [--seconds S]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/main_thread.h"
#include "services/cloud/database.h"
#include "services/cloud/sqlite_database_backend.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace services::cloud;

// Counts the reads that arrive and makes each one last `delay` (the worker
// is held that long, as a slow store holds it).
class SlowCountingBackend final : public DatabaseBackend {
 public:
  SlowCountingBackend(std::shared_ptr<SqliteDatabaseBackend> inner, std::chrono::milliseconds delay)
      : inner_(std::move(inner)), delay_(delay) {}
  Task<void> write(std::vector<Write> writes) override { return inner_->write(std::move(writes)); }
  Task<DataSnapshot> read(Path path) override {
    ++reads;
    if (delay_.count() > 0)
      (void)inner_->run_on_worker([d = delay_] { std::this_thread::sleep_for(d); });
    return inner_->read(std::move(path));
  }
  std::uint64_t subscribe(Path path, std::function<void(const NodeChange&)> on_change) override {
    return inner_->subscribe(std::move(path), std::move(on_change));
  }
  void unsubscribe(std::uint64_t id) override { inner_->unsubscribe(id); }

  std::atomic<long> reads{0};

 private:
  std::shared_ptr<SqliteDatabaseBackend> inner_;
  std::chrono::milliseconds delay_;
};

struct Result {
  double reads_per_second;
  double polls_per_second;
  long faulted;
};

Result run(bool coalesced, std::chrono::milliseconds delay, double seconds) {
  testing_support::TempFolder dir("korvan-bench-polls");
  auto sqlite = std::make_shared<SqliteDatabaseBackend>(dir.path / "cloud.sqlite3");
  auto backend = std::make_shared<SlowCountingBackend>(sqlite, delay);
  engine::MainThreadQueue main_thread;
  Database database(backend, main_thread);
  for (const char* node : {"n1", "n2", "n3"})
    (void)database.reference(node)
        .set_value(Value::text("notification"))
        .wait_for(std::chrono::seconds(10));
  backend->reads = 0;

  std::atomic<long> faulted{0};
  const auto keep = [&faulted](const Task<DataSnapshot>& read) {
    read.continue_with([&faulted](const Task<DataSnapshot>& done) {
      if (done.is_faulted()) ++faulted;
    });
  };
  const Path n1{"n1"}, n2{"n2"}, n3{"n3"};
  const DatabaseReference root = database.root_reference();
  Subscription check, listen_n1;
  long polls = 0;
  const auto start = std::chrono::steady_clock::now();
  auto next = start;
  while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
    // One frame: Notification2, Notification1, Notification3.
    if (coalesced) {
      keep(root.child("n2").get_value());
      if (!check.active()) check = root.child("check").subscribe_value_changed([](const auto&) {});
      keep(root.child("n1").get_value());
      if (!listen_n1.active())
        listen_n1 = root.child("n1").subscribe_value_changed([](const auto&) {});
      keep(root.child("n3").get_value());
    } else {
      keep(backend->read(n2));
      keep(backend->read(n1));
      keep(backend->read(n3));
    }
    polls += 3;
    main_thread.drain();
    next += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(next);
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {static_cast<double>(backend->reads.load()) / elapsed,
          static_cast<double>(polls) / elapsed, faulted.load()};
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 2.0;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
  std::printf(
      "| read lasts | polls/s | backend reads/s before | after | faulted before | after |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const int ms : {0, 5, 50}) {
    const auto delay = std::chrono::milliseconds(ms);
    const Result before = run(false, delay, seconds);
    const Result after = run(true, delay, seconds);
    std::printf("| %d ms | %.0f | %.0f | %.1f | %ld | %ld |\n", ms, after.polls_per_second,
                before.reads_per_second, after.reads_per_second, before.faulted, after.faulted);
  }
  return 0;
}
