/*
 * Pins down how a Task settles and where its continuations run. A TaskCompletionSource settles its
 * task once, with a result, an error or a cancellation, and each continuation yields a further
 * task that carries its own outcome. A plain continuation runs inline, on the settling thread or
 * in the call that attaches it, while a main-thread one is queued and waits for drain(). The last
 * test races both sides to show that no continuation is lost or run twice.
 */
#include "services/cloud/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "tests/services/cloud/pump.h"

namespace services::cloud {
namespace {

TEST(Task, ContinuationRunsOnTheThreadThatFinishesTheTask) {
  TaskCompletionSource<int> source;
  std::thread::id ran_on;
  auto doubled = source.task().continue_with([&](const Task<int>& t) {
    ran_on = std::this_thread::get_id();
    return t.result() * 2;
  });
  std::thread::id finisher;
  std::thread worker([&] {
    finisher = std::this_thread::get_id();
    source.set_result(21);
  });
  // ran_on and finisher are plain variables written on the worker, so they may be read only after
  // this join.
  worker.join();
  ASSERT_TRUE(doubled.is_completed());
  EXPECT_EQ(doubled.result(), 42);
  EXPECT_EQ(ran_on, finisher);

  // Already finished: runs right here, in the call.
  bool ran = false;
  source.task().continue_with([&](const Task<int>&) { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(Task, MainThreadContinuationWaitsForTheDrainEvenWhenAlreadyDone) {
  engine::MainThreadQueue queue;
  auto done = make_completed_task(std::string("id-7"));
  std::thread::id ran_on;
  auto echoed = done.continue_with_main_thread(queue, [&](const Task<std::string>& t) {
    ran_on = std::this_thread::get_id();
    return t.result();
  });
  EXPECT_FALSE(echoed.is_done());
  queue.drain();
  ASSERT_TRUE(echoed.is_completed());
  EXPECT_EQ(echoed.result(), "id-7");
  EXPECT_EQ(ran_on, std::this_thread::get_id());

  // Finished on a worker: queued there, still run only by the drain.
  TaskCompletionSource<void> source;
  std::atomic<bool> ran{false};
  // Attached while the task is still open, so it is the settling worker that puts the continuation
  // in the queue.
  source.task().continue_with_main_thread(queue, [&](const Task<void>&) { ran = true; });
  std::thread([&] { source.set_result(); }).join();
  EXPECT_FALSE(ran);
  queue.drain();
  EXPECT_TRUE(ran);
}

TEST(Task, AContinuationReturningATaskIsUnwrapped) {
  engine::MainThreadQueue queue;
  TaskCompletionSource<int> outer;
  TaskCompletionSource<std::string> inner;
  Task<std::string> chained =
      outer.task().continue_with_main_thread(queue, [&](const Task<int>&) { return inner.task(); });
  outer.set_result(1);
  // The drain runs the outer continuation, which merely hands back the inner task. From then on
  // chained follows that task, so the error set below reaches it at once, with no second drain.
  queue.drain();
  EXPECT_FALSE(chained.is_done()) << "waits for the inner task";
  inner.set_error("no network");
  EXPECT_TRUE(chained.is_faulted());
  EXPECT_EQ(chained.error(), "no network");

  Task<int> direct = make_completed_task(1).continue_with(
      [](const Task<int>& t) { return make_completed_task(t.result() + 1); });
  EXPECT_EQ(direct.result(), 2);
}

TEST(Task, FlagsAreExclusiveAndFirstOutcomeWins) {
  struct Case {
    const char* name;
    std::function<void(const TaskCompletionSource<int>&)> finish;
    bool completed, faulted, cancelled;
  };
  const Case cases[] = {
      {"result", [](auto& s) { s.set_result(3); }, true, false, false},
      {"error", [](auto& s) { s.set_error("boom"); }, false, true, false},
      {"cancel", [](auto& s) { s.set_cancelled(); }, false, false, true},
  };
  for (const auto& c : cases) {
    TaskCompletionSource<int> source;
    c.finish(source);
    // A late result must be refused after a failure too. If it got through, the error and cancel
    // rows would see is_completed() turn true below.
    EXPECT_FALSE(source.set_result(9)) << c.name;
    const auto task = source.task();
    EXPECT_EQ(task.is_completed(), c.completed) << c.name;
    EXPECT_EQ(task.is_faulted(), c.faulted) << c.name;
    EXPECT_EQ(task.is_cancelled(), c.cancelled) << c.name;
    if (!c.completed) {
      EXPECT_THROW((void)task.result(), std::logic_error) << c.name;
    }
  }
}

TEST(Task, AThrowingContinuationFaultsAndAnAbandonedSourceCancels) {
  auto thrown = make_completed_task(1).continue_with(
      [](const Task<int>&) -> int { throw std::runtime_error("bad"); });
  EXPECT_TRUE(thrown.is_faulted());
  EXPECT_EQ(thrown.error(), "bad");

  // The task outlives its only source, which dies when the lambda returns. It ends as cancelled,
  // so nobody waits on it forever.
  Task<int> orphan = [] {
    TaskCompletionSource<int> source;
    return source.task();
  }();
  EXPECT_TRUE(orphan.is_cancelled());
}

TEST(Task, ManyThreadsRacingToFinishAndContinue) {
  for (int round = 0; round < 50; ++round) {
    TaskCompletionSource<int> source;
    std::atomic<int> continuations{0};
    std::atomic<int> wins{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
      // The index is captured by value because the loop changes i while earlier threads may still
      // be running.
      threads.emplace_back([&, i] {
        if (source.set_result(i)) ++wins;
      });
      threads.emplace_back(
          [&] { source.task().continue_with([&](const Task<int>&) { ++continuations; }); });
    }
    // Each continuation runs inside one of these threads, either the winning setter or the thread
    // attaching it, so both counts are final after the joins.
    for (auto& t : threads) t.join();
    EXPECT_EQ(wins, 1);
    EXPECT_EQ(continuations, 4);
  }
}

}  // namespace
}  // namespace services::cloud
