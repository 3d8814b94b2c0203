/*
 * Tests how scenes are switched. An immediate load takes effect at the end of the frame, while an
 * async load runs preparation steps and reports progress over several frames. The fixture
 * registers two builders, index 0 making "menu" and index 1 making "arena", each with a Probe that
 * shares the fixture's event log. The tests ask for a load, drive the engine with frame() or
 * advance(), then compare the current index, build counts, log and clock.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/core/scene_manager.h"
#include "engine/runtime/engine.h"
#include "tests/engine/core/probe.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::GameObject;
using engine::ObjectRef;
using testing_support::EventLog;
using testing_support::Probe;

// Loops without end, so it stops only when whoever runs it drops it. The count goes up after a
// resume, so starting the routine adds nothing by itself, and `ticks` must outlive the routine.
engine::Routine tick(int& ticks) {
  for (;;) {
    co_await engine::next_frame();
    ++ticks;
  }
}

class SceneTest : public testing_support::ProbeFixture {
 protected:
  SceneTest() {
    for (int index : {0, 1}) {
      engine.scenes().add(index, [this, index](engine::Engine& e) {
        // Counted inside the builder, so a test can tell a requested load from one that really
        // built its scene.
        ++builds[index];
        GameObject& o = e.world().create(index == 0 ? "menu" : "arena");
        Probe& p = o.add<Probe>();
        // Log and name are filled in after add<Probe>(), yet a test expects an "arena.awake"
        // entry, so awake has to come after the builder has set them.
        p.log = &log;
        p.name = o.name();
      });
    }
  }
  int builds[2] = {0, 0};
};

TEST_F(SceneTest, LoadHappensAtTheEndOfTheFrame) {
  engine.scenes().load(0);
  frame();
  ASSERT_EQ(engine.scenes().current(), 0);
  ObjectRef menu(engine.world().find_by_name("menu"));
  ASSERT_TRUE(menu);

  bool menu_alive_at_render = false;
  // Samples the reference in the middle of the frame: the old scene must still be there to be
  // drawn, and go only afterwards.
  engine.on_render = [&] { menu_alive_at_render = static_cast<bool>(menu); };
  engine.scenes().load(1);
  EXPECT_TRUE(engine.scenes().load_pending());
  frame();
  EXPECT_TRUE(menu_alive_at_render);
  EXPECT_FALSE(menu);
  EXPECT_EQ(engine.scenes().current(), 1);
  EXPECT_NE(engine.world().find_by_name("arena"), nullptr);
  EXPECT_EQ(builds[1], 1);
  EXPECT_EQ(log.count("menu.destroy"), 1);
  EXPECT_EQ(log.count("arena.awake"), 1);
  // Both loads count, the first into an empty world and the one that replaced the menu.
  EXPECT_EQ(engine.scenes().loads_done(), 2);
}

TEST_F(SceneTest, PersistentObjectsAndTheirRoutinesSurvive) {
  engine.scenes().load(0);
  frame();
  GameObject& keeper = engine.world().create("lb");
  engine.world().create("child", &keeper);
  engine.world().mark_persistent(*keeper.transform().find_child("child"));  // marks the root
  Probe& keeper_probe = keeper.add<Probe>();
  int kept = 0, lost = 0;
  keeper_probe.start_routine(tick(kept));
  // This routine belongs to an object of scene 0 and must end with it, unlike the one on the kept
  // root.
  engine.world().find_by_name("menu")->get<Probe>()->start_routine(tick(lost));

  engine.scenes().load(1);
  frame();
  // Sampled after the load frame, because both routines may still have ticked in that frame before
  // the load at its end.
  const int lost_at_load = lost;
  const int kept_at_load = kept;
  advance(0.1);
  EXPECT_EQ(lost, lost_at_load);
  // 0.1 s at 1/60 s a frame is 6 frames, so 6 more ticks.
  EXPECT_EQ(kept, kept_at_load + 6);
  EXPECT_NE(engine.world().find_by_name("lb"), nullptr);
  EXPECT_NE(engine.world().find_by_name("child"), nullptr);
  EXPECT_EQ(engine.world().find_by_name("menu"), nullptr);
}

TEST_F(SceneTest, LevelTimeRestartsWithEachLoad) {
  engine.scenes().load(0);
  advance(1.0);
  // The load happens at the end of the first of 60 frames, so only 59 count: 59/60, about 0.983 s.
  EXPECT_NEAR(engine.clock().level_time(), 1.0f - 1.0f / 60.0f, 1e-4);
  engine.scenes().load(1);
  frame();
  EXPECT_NEAR(engine.clock().level_time(), 0.0f, 1e-6);
  advance(0.5);
  EXPECT_NEAR(engine.clock().level_time(), 0.5f, 1e-4);
  // The overall clock is not reset by loads: 60 + 1 + 30 frames make 91/60, about 1.517 s.
  EXPECT_NEAR(engine.clock().time(), 1.5 + 1.0 / 60.0, 1e-4);
}

TEST_F(SceneTest, AsyncLoadReportsProgressThenActivatesAFrameLater) {
  engine.scenes().load(0);
  frame();
  auto load = engine.scenes().load_async(1);
  EXPECT_FLOAT_EQ(load->progress, 0.0f);
  frame();
  // With no preparation and no least load time, one frame reaches 0.9. The last tenth is kept for
  // the activation, which builds the scene a frame later.
  EXPECT_FLOAT_EQ(load->progress, 0.9f);
  EXPECT_FALSE(load->done);
  EXPECT_EQ(engine.scenes().current(), 0);
  EXPECT_EQ(builds[1], 0);
  frame();
  EXPECT_TRUE(load->done);
  EXPECT_FLOAT_EQ(load->progress, 1.0f);
  EXPECT_EQ(engine.scenes().current(), 1);
  EXPECT_EQ(builds[1], 1);
}

TEST_F(SceneTest, AsyncLoadPreparesOneStepPerFrameWhileTheOldSceneRuns) {
  std::vector<int> done;
  // Atomic because the first part of a step may run on a worker thread while this test keeps
  // driving frames.
  std::atomic<int> worker_runs{0};
  engine.scenes().add_preparation(
      1, {{{}, [&](engine::Engine&) { done.push_back(1); }},
          {[&] { ++worker_runs; }, [&](engine::Engine&) { done.push_back(2); }},
          {{}, [&](engine::Engine&) { done.push_back(3); }}});
  engine.scenes().load(0);
  frame();
  auto load = engine.scenes().load_async(1);
  // Keeps each change of progress in order. With three steps, 0.9 * done / 3 gives 0.3, 0.6 and
  // 0.9, then activation gives 1.0.
  std::vector<float> seen;
  while (!load->done) {
    frame();
    // A frame in which the worker is still busy reports what was done before.
    if (seen.empty() || seen.back() != load->progress) seen.push_back(load->progress);
    // Gives the worker real time to finish; sleeping does not advance the engine, only frame()
    // does.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(done, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(worker_runs.load(), 1);
  // Three steps, each in its own frame, then activation.
  EXPECT_THAT(seen,
              testing::ElementsAre(testing::FloatNear(0.3f, 1e-5f), testing::FloatNear(0.6f, 1e-5f),
                                   testing::FloatNear(0.9f, 1e-5f), 1.0f));
  EXPECT_EQ(engine.scenes().current(), 1);
}

TEST_F(SceneTest, ProgressFollowsTheStepsDoneAndTheLeastLoadTimeHoldsOnlyTheActivation) {
  int steps = 0;
  auto count = [&](engine::Engine&) { ++steps; };
  engine.scenes().add_preparation(1, {{{}, count}, {{}, count}, {{}, count}, {{}, count}});
  engine.scenes().set_min_load_seconds(1, 1.0);
  engine.scenes().load(0);
  frame();
  auto load = engine.scenes().load_async(1);
  for (int done = 1; done <= 4; ++done) {
    frame();
    EXPECT_EQ(steps, done);
    // Four steps give 0.225, 0.45, 0.675 and 0.9, one a frame, not slowed by the 1 s least load
    // time.
    EXPECT_NEAR(load->progress, 0.9f * static_cast<float>(done) / 4.0f, 1e-5f)
        << "after step " << done << ", long before the least load time";
  }
  // 4 + 30 frames are about 0.57 s, still under the 1 s limit; the next 30 bring it to about 1.07
  // s.
  advance(0.5);
  EXPECT_FLOAT_EQ(load->progress, 0.9f);
  EXPECT_EQ(engine.scenes().current(), 0) << "the least load time is not over";
  EXPECT_EQ(steps, 4) << "each step runs once";
  advance(0.5);
  EXPECT_TRUE(load->done);
  EXPECT_EQ(engine.scenes().current(), 1);

  // A restart loads at once and still does the whole preparation first.
  engine.scenes().load(1);
  frame();
  // All four steps run again within this one frame, taking the count from 4 to 8.
  EXPECT_EQ(steps, 8);
  EXPECT_EQ(builds[1], 2);
}

TEST_F(SceneTest, AsyncLoadWaitsOutTheLeastLoadTimeButAnImmediateLoadDoesNot) {
  engine.scenes().set_min_load_seconds(1, 1.0);
  engine.scenes().load(0);
  frame();
  auto load = engine.scenes().load_async(1);
  advance(0.5);
  EXPECT_EQ(engine.scenes().current(), 0);
  // Without steps, progress follows the time: 0.9 * 0.5 / 1.0 = 0.45. The tolerance covers a frame
  // more or less, which is worth 0.015.
  EXPECT_NEAR(load->progress, 0.45f, 0.02f);
  advance(0.6);
  EXPECT_TRUE(load->done);
  EXPECT_EQ(engine.scenes().current(), 1);

  // Goes back to scene 0 so that the next load is a real switch; the 1 s limit on scene 1 is still
  // set.
  engine.scenes().load(0);
  frame();
  engine.scenes().load(1);
  frame();
  EXPECT_EQ(engine.scenes().current(), 1) << "restarts and tests load at once";
}

TEST_F(SceneTest, AnImmediateLoadRunsTheWholePreparationFirst) {
  int steps = 0;
  engine.scenes().add_preparation(
      1, {{[] {}, [&](engine::Engine&) { ++steps; }}, {{}, [&](engine::Engine&) { ++steps; }}});
  engine.scenes().load(1);
  frame();
  // Both steps, one of them with a worker part, must be complete before the same frame builds the
  // scene.
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(builds[1], 1);
}

}  // namespace
