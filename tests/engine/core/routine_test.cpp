/*
 * Checks when routines run and when they end. A behaviour starts a routine, which runs at once up
 * to its first wait; the scheduler then resumes it in a later frame, once its wait is over, for as
 * long as its object stays active. Small coroutines, one for each kind of wait, write to a log or
 * counter that the tests compare after advancing the clock. The fixture's probe owns most of them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/core/routine_scheduler.h"
#include "engine/runtime/engine.h"
#include "tests/engine/core/probe.h"
#include "tests/support/engine_fixture.h"

namespace {

using testing::ElementsAre;
using testing_support::EventLog;
using testing_support::Probe;

// The two log lines stand on either side of one wait, which shows how much runs inside
// start_routine itself. Like the other coroutines here, it stores a reference, so the log must
// outlive it.
engine::Routine two_halves(EventLog& log) {
  log.add("before");
  co_await engine::next_frame();
  log.add("after");
}

engine::Routine game_wait(EventLog& log, float seconds) {
  co_await engine::wait_seconds(seconds);
  log.add("game");
}

engine::Routine real_wait(EventLog& log, float seconds) {
  co_await engine::wait_real_seconds(seconds);
  log.add("real");
}

engine::Routine count_frames(int& frames) {
  for (;;) {
    co_await engine::next_frame();
    ++frames;
  }
}

engine::Routine at_end_of_frame(EventLog& log) {
  co_await engine::end_of_frame();
  log.add("eof");
}

engine::Routine until(EventLog& log, const bool& flag) {
  // The condition reads the caller's variable through the reference each time it is asked, so the
  // test can end the wait by setting its own flag.
  co_await engine::wait_until([&flag] { return flag; });
  log.add("until");
}

engine::Routine deactivate_self(EventLog& log, engine::GameObject& self) {
  co_await engine::next_frame();
  log.add("deactivating");
  // This ends the routine that is running. It still gets as far as its next wait, but is not
  // resumed from there, so the last line must never be logged.
  self.set_active(false);
  co_await engine::next_frame();
  log.add("still running");
}

engine::Routine outer(EventLog& log, engine::Behaviour& owner) {
  log.add("outer start");
  owner.start_routine(two_halves(log));
  log.add("outer after start");
  co_await engine::next_frame();
  log.add("outer resumed");
}

enum class Wait { NextFrame, ZeroGameSeconds, ZeroRealSeconds, UntilTrue };

// Notes the frame it resumes in after its first wait.
engine::Routine note_resumption(Wait wait, const engine::Clock& clock, std::uint64_t& resumed) {
  // The waits other than next_frame are already over when issued, which makes them the cases that
  // might resume too early.
  switch (wait) {
    case Wait::NextFrame:
      co_await engine::next_frame();
      break;
    case Wait::ZeroGameSeconds:
      co_await engine::wait_seconds(0.0f);
      break;
    case Wait::ZeroRealSeconds:
      co_await engine::wait_real_seconds(0.0f);
      break;
    case Wait::UntilTrue:
      co_await engine::wait_until([] { return true; });
      break;
  }
  resumed = clock.frame_count();
}

// Waits a frame, then starts note_resumption from inside the routine phase.
engine::Routine start_from_a_routine(engine::Behaviour& owner, Wait wait,
                                     const engine::Clock& clock, std::uint64_t& started,
                                     std::uint64_t& resumed) {
  co_await engine::next_frame();
  // Taken after the wait, so it is the frame in which the inner routine starts, not the one in
  // which this routine was started.
  started = clock.frame_count();
  owner.start_routine(note_resumption(wait, clock, resumed));
}

class RoutineTest : public testing_support::ProbeFixture {
 protected:
  // Members are initialised in the order they are declared, so log_of_hooks must stay above probe,
  // whose setup already writes to it. Keeping the hook lines there leaves the inherited log to the
  // routines.
  RoutineTest() : probe(testing_support::add_probe(engine.world(), log_of_hooks, "owner")) {}
  EventLog log_of_hooks;
  Probe& probe;
};

TEST_F(RoutineTest, RunsSynchronouslyToTheFirstWaitThenNextFrame) {
  frame();
  probe.start_routine(two_halves(log));
  EXPECT_THAT(log.lines, ElementsAre("before"));
  // Counted as owned while it waits; once it has run to its end the scheduler lets it go.
  EXPECT_EQ(engine.routines().count_owned_by(&probe), 1u);
  frame();
  EXPECT_THAT(log.lines, ElementsAre("before", "after"));
  EXPECT_EQ(engine.routines().count(), 0u);
}

TEST_F(RoutineTest, NextFrameResumesExactlyOncePerFrame) {
  int frames = 0;
  probe.start_routine(count_frames(frames));
  frame();  // the wait was issued before this frame, so it ends here
  advance(0.5);
  // One frame plus 0.5 s at 60 frames a second gives 1 + 30 = 31.
  EXPECT_EQ(frames, 31);
}

// However short its wait, a routine started during a frame (from a hook that
// runs before the routine phase, or from another routine) resumes in the next
// frame, never in the one that started it.
TEST_F(RoutineTest, NeverResumesInTheFrameThatStartedIt) {
  enum class From { Start, FixedUpdate, Update, Routine };
  const struct {
    const char* name;
    From from;
  } starts[] = {{"start", From::Start},
                {"fixed_update", From::FixedUpdate},
                {"update", From::Update},
                {"a routine", From::Routine}};
  const struct {
    const char* name;
    Wait wait;
  } waits[] = {{"next frame", Wait::NextFrame},
               {"0 s of game time", Wait::ZeroGameSeconds},
               {"0 s of real time", Wait::ZeroRealSeconds},
               {"a condition that holds", Wait::UntilTrue}};
  const engine::Clock& clock = engine.clock();
  for (const auto& s : starts) {
    for (const auto& w : waits) {
      SCOPED_TRACE(std::string(w.name) + ", started from " + s.name);
      std::uint64_t started = 0;
      std::uint64_t resumed = 0;
      bool begun = false;
      EventLog hooks;
      Probe& p = testing_support::add_probe(engine.world(), hooks, "p");
      // Wait and from are copied, while the counters are shared by reference with the loop body.
      // The begun flag is needed because update and fixed_update are called again in later frames.
      const auto begin = [&, wait = w.wait, from = s.from](Probe& self) {
        if (begun) return;
        begun = true;
        // The outer routine is started from update and notes the starting frame itself, one frame
        // later.
        if (from == From::Routine) {
          self.start_routine(start_from_a_routine(self, wait, clock, started, resumed));
          return;
        }
        started = clock.frame_count();
        self.start_routine(note_resumption(wait, clock, resumed));
      };
      if (s.from == From::Start) p.on_start = begin;
      if (s.from == From::FixedUpdate) p.on_fixed = begin;
      if (s.from == From::Update || s.from == From::Routine) p.on_update = begin;
      // Twelve frames, enough for a fixed step and for the extra frame that the nested case takes.
      advance(0.2);
      // Still 0 if the hook never ran, in which case the comparison below would say nothing about
      // waits.
      ASSERT_NE(started, 0u);
      EXPECT_EQ(resumed, started + 1);
      // The probe holds references to this iteration's log and counters, so it must go before they
      // do.
      engine.world().destroy_now(p.object());
    }
  }
}

// After 0.6 s of real time only the real wait has ended. The game wait still has its whole 0.5 s
// to go when the scale returns: 0.45 s is too little, 0.55 s is enough.
TEST_F(RoutineTest, GameWaitsStopWhileFrozenButRealWaitsGoOn) {
  probe.start_routine(game_wait(log, 0.5f));
  probe.start_routine(real_wait(log, 0.5f));
  engine.clock().set_time_scale(0.0f);
  advance(0.4);
  EXPECT_TRUE(log.lines.empty());
  advance(0.2);
  EXPECT_THAT(log.lines, ElementsAre("real"));
  advance(2.0);
  EXPECT_THAT(log.lines, ElementsAre("real"));
  engine.clock().set_time_scale(1.0f);
  advance(0.45);
  EXPECT_THAT(log.lines, ElementsAre("real"));
  advance(0.1);
  EXPECT_THAT(log.lines, ElementsAre("real", "game"));
}

// At half speed 0.5 s of game time takes 1 s of real time: after 0.95 s the game clock has moved
// 0.475 s, and after 1.05 s it has moved 0.525 s.
TEST_F(RoutineTest, GameWaitFollowsTheTimeScale) {
  engine.clock().set_time_scale(0.5f);
  probe.start_routine(game_wait(log, 0.5f));
  advance(0.95);
  EXPECT_TRUE(log.lines.empty());
  advance(0.1);
  EXPECT_THAT(log.lines, ElementsAre("game"));
}

TEST_F(RoutineTest, EndOfFrameWaitSeesTheRenderedFrameBeforePresent) {
  engine.on_render = [&] { log.add("render"); };
  engine.on_present = [&] { log.add("present"); };
  frame();
  // The first frame logs its own render and present lines, which would otherwise mix with the
  // frame being checked.
  log.clear();
  probe.start_routine(at_end_of_frame(log));
  frame();
  EXPECT_THAT(log.lines, ElementsAre("render", "eof", "present"));
}

TEST_F(RoutineTest, WaitUntilResumesInTheFrameAfterTheConditionHolds) {
  bool flag = false;
  probe.start_routine(until(log, flag));
  advance(0.5);
  EXPECT_TRUE(log.lines.empty());
  // Set between frames, so the very next frame finds the condition true and resumes the routine.
  flag = true;
  frame();
  EXPECT_THAT(log.lines, ElementsAre("until"));
}

// Covers three ways to end a routine from outside. A deferred destruction takes effect at the end
// of the next frame, so the counter moves once more there; the other two stop it immediately.
TEST_F(RoutineTest, RoutinesEndWhenTheirObjectIsDeactivatedOrDestroyed) {
  struct Case {
    const char* name;
    void (*end)(engine::GameObject&);
    int last_frames;  // a deferred destruction leaves the object this frame
  };
  const Case cases[] = {
      {"deactivated", [](engine::GameObject& o) { o.set_active(false); }, 0},
      {"destroyed", [](engine::GameObject& o) { o.world().destroy(o); }, 1},
      {"destroyed now", [](engine::GameObject& o) { o.world().destroy_now(o); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventLog hooks;
    Probe& p = testing_support::add_probe(engine.world(), hooks, "p");
    int frames = 0;
    p.start_routine(count_frames(frames));
    // Still waiting when the object is ended after 0.05 s. Even the extra frame of the deferred
    // case brings it to only about 0.067 s of its 0.1 s, so it must never log.
    p.start_routine(real_wait(log, 0.1f));
    advance(0.05);
    const int before = frames;
    engine::ObjectRef ref(p.object());
    c.end(p.object());
    advance(0.5);
    // Only the deactivated object is still there to switch on again; for the destroyed ones the
    // reference is empty.
    if (ref) ref->set_active(true);  // reactivation does not bring them back
    advance(0.5);
    EXPECT_EQ(frames, before + c.last_frames);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(engine.routines().count(), 0u);
    // Removes the surviving object before the hooks log it writes to goes out of scope.
    if (ref) engine.world().destroy_now(*ref);
  }
}

// Not even the part before the first wait runs, so "before" is missing and nothing is queued.
TEST_F(RoutineTest, InactiveObjectCannotStartARoutine) {
  probe.object().set_active(false);
  probe.start_routine(two_halves(log));
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(engine.routines().count(), 0u);
}

TEST_F(RoutineTest, RoutineThatDeactivatesItsOwnObjectEndsSafely) {
  probe.start_routine(deactivate_self(log, probe.object()));
  advance(0.5);
  EXPECT_THAT(log.lines, ElementsAre("deactivating"));
  EXPECT_EQ(engine.routines().count(), 0u);
  EXPECT_FALSE(probe.object().active());
}

// The inner routine runs in the middle of the outer one, up to its wait, and then the outer one
// goes on. In the next frame they resume in the order they were started, outer first, although the
// inner one reached its wait earlier.
TEST_F(RoutineTest, RoutineStartedFromARoutineRunsToItsFirstWaitAtOnce) {
  probe.start_routine(outer(log, probe));
  EXPECT_THAT(log.lines, ElementsAre("outer start", "before", "outer after start"));
  EXPECT_EQ(engine.routines().count(), 2u);
  frame();
  EXPECT_THAT(log.lines,
              ElementsAre("outer start", "before", "outer after start", "outer resumed", "after"));
  EXPECT_EQ(engine.routines().count(), 0u);
}

}  // namespace
