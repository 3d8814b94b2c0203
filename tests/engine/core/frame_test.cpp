/*
 * Drives whole engine frames of a chosen real length and checks what runs in them, in what order,
 * and what the clock reads meanwhile. Probes, two endless routines, the render and present
 * callbacks and a scene loader all write to one log, so a single list shows the order across
 * subsystems. The remaining tests set frame lengths and time scales against the fixed step, which
 * is 0.02 s of game time.
 */
#include <box2d/box2d.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/scene_manager.h"
#include "engine/physics/physics.h"
#include "engine/runtime/engine.h"
#include "tests/engine/core/probe.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::GameObject;
using testing::ElementsAre;
using testing_support::EventLog;
using testing_support::Probe;

// Never returns, so it lives until its owner dies or TearDown stops the routines. The coroutine
// keeps only a reference to the log, which therefore has to outlive it.
engine::Routine every_frame(EventLog& log) {
  for (;;) {
    co_await engine::next_frame();
    log.add("routine");
  }
}

engine::Routine every_end_of_frame(EventLog& log) {
  for (;;) {
    co_await engine::end_of_frame();
    log.add("eof");
  }
}

class FrameTest : public testing_support::ProbeFixture {
 protected:
  engine::World& world() { return engine.world(); }

  // A persistent ball with a probe, so a scene load leaves it alone.
  Probe& ball(EventLog& log, const char* name, float x) {
    // Awake is held back until end_build, so the probe already has its log and name when its first
    // hook runs.
    world().begin_build();
    GameObject& o = world().create(name);
    o.transform().set_position({x, 0.0f});
    o.add<engine::RigidBody2D>(engine::BodyType::Dynamic);
    o.add<engine::Collider2D>(0.5f);
    Probe& p = o.add<Probe>();
    p.log = &log;
    p.name = name;
    world().mark_persistent(o);
    world().end_build();
    return p;
  }
};

TEST_F(FrameTest, OneFrameRunsInTheDocumentedOrder) {
  Probe& a = ball(log, "a", 0.0f);
  ball(log, "b", 0.6f);  // overlaps a: the first step begins a contact
  Probe& doomed = testing_support::add_probe(world(), log, "doomed");
  bool locked_in_contact = false;
  // Box2D reports the world as locked while it is stepping. The result is OR-ed in, so one
  // callback made from inside the step is enough to fail the test.
  a.on_hit = [&](Probe&, const engine::Contact&) {
    locked_in_contact |= engine.physics().b2().IsLocked();
  };
  // Starting both routines here, in the first frame, means they are already waiting when the
  // measured frame begins.
  a.on_start = [&](Probe& self) {
    self.start_routine(every_frame(log));
    self.start_routine(every_end_of_frame(log));
  };
  bool finish = false;
  // Both requests are made during render but act later: the expected list has the destruction and
  // the load after eof and present.
  engine.on_render = [&] {
    log.add("render");
    if (finish) {
      world().destroy(doomed.object());
      engine.scenes().load(1);
    }
  };
  engine.on_present = [&] { log.add("present"); };
  engine.scenes().add(1, [&](engine::Engine&) { log.add("load"); });

  frame(0.01);  // awake and start; half a step of game time, so no step yet
  EXPECT_EQ(engine.fixed_steps_run(), 0u);
  // Drops the awake, start and first-frame lines, so that the log holds the second frame alone.
  log.clear();
  finish = true;
  frame(0.01);  // completes exactly one step

  // 3 fixed, 2 contacts, 3 updates, 1 routine, 3 late updates, then render, eof, present, destroy
  // and load make 17. The assert also guards the iterator arithmetic below.
  ASSERT_EQ(log.lines.size(), 17u) << testing::PrintToString(log.lines);
  // Which ball hears of the contact first is left open, so these two lines are compared sorted and
  // then cut out before the strict comparison.
  std::vector<std::string> contacts(log.lines.begin() + 3, log.lines.begin() + 5);
  std::sort(contacts.begin(), contacts.end());
  EXPECT_THAT(contacts, ElementsAre("a.contact", "b.contact"));
  log.lines.erase(log.lines.begin() + 3, log.lines.begin() + 5);
  EXPECT_THAT(log.lines, ElementsAre("a.fixed", "b.fixed", "doomed.fixed", "a.update", "b.update",
                                     "doomed.update", "routine", "a.late", "b.late", "doomed.late",
                                     "render", "eof", "present", "doomed.destroy", "load"));
  EXPECT_FALSE(locked_in_contact) << "contacts must be delivered after the step, not inside it";
  EXPECT_EQ(engine.scenes().current(), 1);
}

TEST_F(FrameTest, TimeScaleZeroRunsNoFixedStep) {
  testing_support::add_probe(world(), log, "p");
  engine.clock().set_time_scale(0.0f);
  advance(1.0);
  EXPECT_EQ(engine.fixed_steps_run(), 0u);
  EXPECT_EQ(log.count("p.fixed"), 0);
  // Updates go on while frozen: one second is advanced as 60 frames, each with a delta of zero.
  EXPECT_EQ(log.count("p.update"), 60);
  EXPECT_EQ(engine.clock().delta(), 0.0f);
  EXPECT_GT(engine.clock().unscaled_delta(), 0.0f);
  EXPECT_EQ(engine.clock().time(), 0.0);
}

TEST_F(FrameTest, AScaleOfZeroSetInsideAStepEndsTheFramesSteps) {
  // A 0.1 s frame owes five steps; a hit in the second one freezes the game,
  // so the other three never run, in this frame or when the scale returns.
  Probe& p = testing_support::add_probe(world(), log, "p");
  int steps = 0;
  p.on_fixed = [&](Probe&) {
    if (++steps == 2) engine.clock().set_time_scale(0.0f);
  };
  frame(0.1);
  EXPECT_EQ(steps, 2);
  frame(0.1);
  EXPECT_EQ(steps, 2);
  engine.clock().set_time_scale(1.0f);
  frame(1.0 / 60.0);
  EXPECT_EQ(steps, 2) << "the skipped steps must not run as a backlog";
  frame(1.0 / 60.0);
  EXPECT_EQ(steps, 3);
  // The freezing frame counts just the 0.04 s its two steps covered. The two later frames add 1/60
  // s each; the first leaves 0.0167 s, short of a step, and the second brings it to 0.0333 s,
  // enough for one.
  EXPECT_NEAR(engine.clock().time(), 0.04 + 2.0 / 60.0, 1e-6);
}

// The total is checked at each whole second, where a rounding error in the accumulated time would
// show up as one step too few or too many.
TEST_F(FrameTest, SixtyFramesASecondGiveFiftyStepsASecond) {
  for (int second = 1; second <= 10; ++second) {
    advance(1.0);
    EXPECT_EQ(engine.fixed_steps_run(), 50u * static_cast<unsigned>(second))
        << "after " << second << " s";
  }
}

TEST_F(FrameTest, RealTimeMatchesTheTimeAdvanced) {
  advance(2.2);
  EXPECT_NEAR(engine.clock().real_time(), 2.2, 1e-9);
  EXPECT_NEAR(engine.clock().time(), 2.2, 1e-5);
  // 2.2 s at 60 frames a second is 132 frames.
  EXPECT_EQ(engine.clock().frame_count(), 132u);
}

TEST_F(FrameTest, LongFramesAreCappedButRealTimeIsNot) {
  frame(1.0);
  EXPECT_FLOAT_EQ(engine.clock().unscaled_delta(), 1.0f / 3.0f);
  EXPECT_NEAR(engine.clock().time(), 1.0 / 3.0, 1e-6);
  EXPECT_NEAR(engine.clock().real_time(), 1.0, 1e-9);
}

// A 0.05 s frame holds two steps and leaves 0.01 s over. Within step n the level time reads n
// times 0.02, not the frame's 0.05.
TEST_F(FrameTest, InsideAStepTheClockReadsTheStepsTime) {
  Probe& p = testing_support::add_probe(world(), log, "p");
  std::vector<float> level_times;
  std::vector<float> deltas;
  p.on_fixed = [&](Probe& self) {
    level_times.push_back(self.engine().clock().level_time());
    deltas.push_back(self.engine().clock().delta());
  };
  frame(0.05);  // two steps in one frame
  ASSERT_EQ(level_times.size(), 2u);
  EXPECT_NEAR(level_times[0], 0.02f, 1e-6);
  EXPECT_NEAR(level_times[1], 0.04f, 1e-6);
  EXPECT_THAT(deltas, ElementsAre(0.02f, 0.02f));
  // Outside the step the frame's own readings are back.
  EXPECT_NEAR(engine.clock().level_time(), 0.05f, 1e-6);
  EXPECT_NEAR(engine.clock().delta(), 0.05f, 1e-6);
}

TEST_F(FrameTest, TimeScaleSlowsTheSteps) {
  engine.clock().set_time_scale(0.4f);
  advance(1.0);
  EXPECT_EQ(engine.fixed_steps_run(), 20u);
  EXPECT_NEAR(engine.clock().time(), 0.4, 1e-5);
  EXPECT_NEAR(engine.clock().real_time(), 1.0, 1e-9);
  // One 0.02 s step at scale 0.4 takes 0.02 / 0.4 = 0.05 s of real time, which is also why one
  // second yields 20 steps.
  EXPECT_FLOAT_EQ(engine.clock().fixed_unscaled_step(), 0.05f);
}

TEST_F(FrameTest, FixedUpdatesRunInCreationOrderAcrossDestruction) {
  testing_support::add_probe(world(), log, "a");
  Probe& b = testing_support::add_probe(world(), log, "b");
  testing_support::add_probe(world(), log, "c");
  frame(0.02);
  world().destroy(b.object());
  // A frame of no length carries out the pending destruction without adding time towards a step.
  frame(0.0);
  // Created once b is gone, d must still run after c, and not in the place b left.
  testing_support::add_probe(world(), log, "d");
  log.clear();
  frame(0.02);
  std::vector<std::string> fixed;
  for (const auto& l : log.lines) {
    if (l.ends_with(".fixed")) fixed.push_back(l);
  }
  EXPECT_THAT(fixed, ElementsAre("a.fixed", "c.fixed", "d.fixed"));
}

}  // namespace
