/*
 * Checks when references to objects and components stop resolving as the world destroys what they
 * point to. The tests hold an ObjectRef or Ref across immediate, end-of-frame and timed
 * destruction, then ask whether it still yields a pointer. They also cover slots that are handed
 * out again and hooks that destroy their own object while the engine is calling them.
 */
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "tests/engine/core/probe.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::GameObject;
using engine::ObjectRef;
using testing_support::EventLog;
using testing_support::Probe;

class ObjectRefTest : public testing_support::ProbeFixture {
 protected:
  engine::World& world() { return engine.world(); }
};

TEST_F(ObjectRefTest, DestroyNowClearsObjectAndComponentReferences) {
  GameObject& o = world().create("crate");
  Probe& p = o.add<Probe>();
  ObjectRef ref(o);
  engine::Ref<Probe> probe(p);
  ASSERT_EQ(ref.get(), &o);
  ASSERT_EQ(probe.get(), &p);

  // Takes effect before it returns, so from here on o and p dangle and only the two references may
  // be used.
  world().destroy_now(o);
  EXPECT_FALSE(ref);
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_EQ(probe.get(), nullptr);
  EXPECT_EQ(world().object_count(), 0u);
}

TEST_F(ObjectRefTest, DestroyWaitsForTheEndOfTheFrame) {
  Probe& killer = testing_support::add_probe(world(), log, "killer");
  GameObject& victim = world().create("victim");
  ObjectRef ref(victim);
  bool seen_during_update = false;
  killer.on_update = [&](Probe&) {
    world().destroy(*ref);
    // Later in the same update the object still resolves and merely reports that it is pending, so
    // other code can go on using it until the frame ends.
    seen_during_update = ref && ref->destroy_pending();
  };
  frame();
  EXPECT_TRUE(seen_during_update);
  EXPECT_FALSE(ref);
}

TEST_F(ObjectRefTest, DestroyingAParentClearsItsChildren) {
  GameObject& parent = world().create("parent");
  GameObject& child = world().create("child", &parent);
  ObjectRef child_ref(child);
  world().destroy(parent);
  frame();
  EXPECT_FALSE(child_ref);
  EXPECT_EQ(world().object_count(), 0u);
}

TEST_F(ObjectRefTest, StaleReferenceNeverReachesARecycledSlot) {
  GameObject& first = world().create("first");
  ObjectRef stale(first);
  world().destroy_now(first);

  GameObject& second = world().create("second");
  // With equal indices, the reference has to tell the two objects apart by something other than
  // the slot.
  ASSERT_EQ(second.id().index, stale.id().index) << "the slot should be reused";
  EXPECT_FALSE(stale);
  EXPECT_FALSE(stale == ObjectRef(second));
  EXPECT_EQ(ObjectRef(second).get(), &second);
}

TEST_F(ObjectRefTest, DestroyAfterRunsOnGameTime) {
  GameObject& o = world().create("bullet");
  ObjectRef ref(o);
  world().destroy_after(o, 0.5f);
  advance(0.4);
  EXPECT_TRUE(ref);
  advance(0.15);
  EXPECT_FALSE(ref);
}

// Both orders must end at 1 s: a later call can bring the end forward but cannot push it back.
TEST_F(ObjectRefTest, DestroyAfterEarliestScheduleWins) {
  struct Case {
    float first, second, due;
  };
  for (const Case c : {Case{2.0f, 1.0f, 1.0f}, Case{1.0f, 2.0f, 1.0f}}) {
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
    GameObject& o = world().create("bullet");
    ObjectRef ref(o);
    const double start = engine.clock().time();
    world().destroy_after(o, c.first);
    frame();
    // The 5 s bound in the loop stops the test from hanging if the object is never destroyed.
    world().destroy_after(o, c.second);
    while (ref && engine.clock().time() - start < 5.0) frame();
    EXPECT_FALSE(ref);
    // The second call comes one frame after the first, so for 2 then 1 the end is due at about 1 +
    // 1/60 s. The margin of two and a half frames covers that and the rounding up to a whole
    // frame.
    EXPECT_NEAR(engine.clock().time() - start, c.due, 2.5 / 60.0);
  }
}

TEST_F(ObjectRefTest, DestroyAfterOnAPendingObjectDoesNothing) {
  GameObject& o = world().create("bullet");
  ObjectRef ref(o);
  world().destroy(o);
  world().destroy_after(o, 5.0f);
  frame();
  EXPECT_FALSE(ref);
  // Nothing of the timed schedule is left behind to act on a recycled slot.
  GameObject& next = world().create("next");
  ObjectRef next_ref(next);
  // Runs past the 5 s that the ignored call asked for, when a leftover entry would strike.
  advance(6.0);
  EXPECT_TRUE(next_ref);
}

TEST_F(ObjectRefTest, NoTimedDestructionWhileTimeIsFrozen) {
  GameObject& o = world().create("bullet");
  ObjectRef ref(o);
  world().destroy_after(o, 0.5f);
  engine.clock().set_time_scale(0.0f);
  advance(3.0);
  EXPECT_TRUE(ref);
  // The 3 s spent frozen used up nothing, so the full 0.5 s is still to run and 0.6 s covers it.
  engine.clock().set_time_scale(1.0f);
  advance(0.6);
  EXPECT_FALSE(ref);
}

// The first awake frees the second probe as well, so the world must notice this before calling the
// next one. Both probes log under the same name, and a second awake would make the count 2.
TEST_F(ObjectRefTest, AwakeThatDestroysItsOwnObjectIsSafe) {
  world().begin_build();
  GameObject& o = world().create("duplicate");
  Probe& p = o.add<Probe>();
  p.log = &log;
  p.on_awake = [](Probe& self) { self.world().destroy_now(self.object()); };
  o.add<Probe>().log = &log;  // never awoken: its object is gone first
  ObjectRef ref(o);
  world().end_build();
  EXPECT_FALSE(ref);
  EXPECT_EQ(log.count("probe.awake"), 1);
  // One more frame shows that nothing still queued for the destroyed probes gets run.
  frame();
}

TEST_F(ObjectRefTest, StartThatDestroysItsOwnObjectIsSafe) {
  Probe& p = testing_support::add_probe(world(), log, "p");
  ObjectRef ref(p.object());
  p.on_start = [](Probe& self) { self.world().destroy_now(self.object()); };
  // Long enough for one fixed step, so without the destruction both a fixed and an ordinary update
  // would follow start.
  frame(0.02);
  EXPECT_FALSE(ref);
  EXPECT_EQ(log.count("p.fixed"), 0);
  EXPECT_EQ(log.count("p.update"), 0);
}

}  // namespace
