/*
 * Checks how objects are built from prefabs and when their behaviours get awake, start and
 * updates. A Prefab holds a name and a function that fills in the root, and instantiate runs that
 * function to its end before any awake. The later tests work on plain objects too, and follow
 * awake through activation, and start through frames with and without a fixed step.
 */
#include "engine/core/prefab.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "tests/engine/core/probe.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::GameObject;
using engine::Prefab;
using engine::Vec2;
using testing::ElementsAre;
using testing_support::EventLog;
using testing_support::Probe;

// A behaviour whose awake reads fields that its prefab sets after add<T>().
class Gun : public engine::Behaviour {
 public:
  // Awake copies the two wired fields into the _at_awake ones, so the test can tell what was set
  // by then from what was set later.
  GameObject* muzzle = nullptr;
  float speed = 0.0f;
  GameObject* muzzle_at_awake = nullptr;
  // Starts at a value that neither the default speed nor the prefab uses, so an awake that never
  // ran cannot pass for one that read 0.
  float speed_at_awake = -1.0f;
  int awakes = 0;
  void awake() override {
    ++awakes;
    muzzle_at_awake = muzzle;
    speed_at_awake = speed;
  }
};

class PrefabTest : public testing_support::ProbeFixture {
 protected:
  engine::World& world() { return engine.world(); }
};

TEST_F(PrefabTest, BuildsAtPositionAndRotationWithFieldsWiredBeforeAwake) {
  const Prefab turret("turret", [](GameObject& root) {
    Gun& gun = root.add<Gun>();
    GameObject& muzzle = root.world().create("muzzle", &root);
    // Local to the root, so it turns and moves with the turret.
    muzzle.transform().set_local_position({0.0f, 1.0f});
    gun.muzzle = &muzzle;
    gun.speed = 7.5f;
  });
  GameObject& t = world().instantiate(turret, {3.0f, -2.0f}, 90.0f);

  EXPECT_EQ(t.name(), "turret");
  EXPECT_FLOAT_EQ(t.transform().position().x, 3.0f);
  EXPECT_FLOAT_EQ(t.transform().position().y, -2.0f);
  EXPECT_FLOAT_EQ(t.transform().rotation(), 90.0f);
  GameObject* muzzle = t.transform().find_child("muzzle");
  ASSERT_NE(muzzle, nullptr);
  // The muzzle sits one unit along the turret's own up axis, which now points left.
  EXPECT_NEAR(muzzle->transform().position().x, 2.0f, 1e-5);
  // Turning (0, 1) by 90 degrees counterclockwise gives (-1, 0), and adding the root's (3, -2)
  // gives (2, -2).
  EXPECT_NEAR(muzzle->transform().position().y, -2.0f, 1e-5);

  Gun* gun = t.get<Gun>();
  ASSERT_NE(gun, nullptr);
  EXPECT_EQ(gun->awakes, 1);
  EXPECT_EQ(gun->muzzle_at_awake, muzzle);
  EXPECT_FLOAT_EQ(gun->speed_at_awake, 7.5f);
  // Runs several frames to show that the frame loop does not awaken the gun a second time.
  advance(0.1);
  EXPECT_EQ(gun->awakes, 1);
}

TEST_F(PrefabTest, InstantiatingUnderAParentPlacesInWorldSpace) {
  GameObject& parent = world().create("spawner");
  parent.transform().set_position({10.0f, 0.0f});
  parent.transform().set_rotation(45.0f);
  const Prefab enemy("enemy", [](GameObject&) {});
  // Position and rotation are world values even with a parent. Read as local ones, the rotation
  // would come out as 75 degrees instead of 30.
  GameObject& e = world().instantiate(enemy, {0.0f, 5.0f}, 30.0f, &parent);
  EXPECT_EQ(e.transform().parent(), &parent.transform());
  EXPECT_NEAR(e.transform().position().x, 0.0f, 1e-4);
  EXPECT_NEAR(e.transform().position().y, 5.0f, 1e-4);
  EXPECT_NEAR(e.transform().rotation(), 30.0f, 1e-4);
}

TEST_F(PrefabTest, AwakeRunsInCreationOrderOnceTheTreeIsBuilt) {
  const Prefab tree("tree", [&](GameObject& root) {
    root.add<Probe>().log = &log;
    GameObject& child = root.world().create("child", &root);
    Probe& p = child.add<Probe>();
    p.log = &log;
    p.name = "child";
    log.add("built");
  });
  world().instantiate(tree, {}, 0.0f);
  EXPECT_THAT(log.lines, ElementsAre("built", "probe.awake", "child.awake"));
}

TEST_F(PrefabTest, InactiveObjectIsAwokenWhenFirstActivated) {
  GameObject* panel = nullptr;
  const Prefab menu("menu", [&](GameObject& root) {
    panel = &root.world().create("panel", &root);
    panel->add<Probe>().log = &log;
    // Switched off while the tree is still being built, so the awake due at the end of the build
    // is withheld.
    panel->set_active(false);
  });
  world().instantiate(menu, {}, 0.0f);
  advance(0.1);
  EXPECT_TRUE(log.lines.empty());

  panel->set_active(true);
  EXPECT_THAT(log.lines, ElementsAre("probe.awake"));
  panel->set_active(false);
  panel->set_active(true);
  // Awake runs once in a lifetime, and hiding and showing the panel again does not repeat it.
  EXPECT_EQ(log.count("probe.awake"), 1);
}

TEST_F(PrefabTest, ActivatingAParentAwakensItsInactiveChildren) {
  GameObject& parent = world().create("parent");
  parent.set_active(false);
  GameObject& child = world().create("child", &parent);
  child.add<Probe>().log = &log;
  EXPECT_TRUE(log.lines.empty());
  parent.set_active(true);
  // This check also catches an awake run too early: inside add the probe has no log yet, so it
  // would leave no line there and none here either.
  EXPECT_THAT(log.lines, ElementsAre("probe.awake"));
}

// The parent's awake has to come before the child's, though the child's probe is added first.
// Otherwise the child would be awoken under a parent that is about to vanish.
TEST_F(PrefabTest, AwakeOnActivationMayDestroyOrHideItsOwnObject) {
  struct Case {
    const char* name;
    void (*in_awake)(Probe&);
    bool object_survives;
  };
  const Case cases[] = {
      {"destroys itself", [](Probe& p) { p.world().destroy_now(p.object()); }, false},
      {"hides itself", [](Probe& p) { p.object().set_active(false); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject& o = world().create("o");
    o.set_active(false);
    GameObject& child = world().create("child", &o);
    child.add<Probe>().log = &log;
    // This probe gets no log, so any "probe.awake" line can only come from the child.
    o.add<Probe>().on_awake = c.in_awake;
    engine::ObjectRef ref(o), child_ref(child);
    o.set_active(true);
    EXPECT_EQ(static_cast<bool>(ref), c.object_survives);
    // When the parent destroys itself the child goes with it, and there is nothing left to ask.
    if (child_ref) {
      EXPECT_FALSE(child_ref->active());
    }
    EXPECT_EQ(log.count("probe.awake"), 0) << "the child never became active";
    if (ref) world().destroy_now(*ref);
  }
}

// A frame that runs a fixed step starts the behaviour there; one that runs
// none starts it in the update pass.
TEST_F(PrefabTest, StartComesBeforeTheFirstFixedUpdate) {
  testing_support::add_probe(world(), log, "probe");
  // Exactly one step long, so start runs ahead of that step and not in the update pass.
  frame(0.02);
  EXPECT_THAT(log.lines, ElementsAre("probe.awake", "probe.start", "probe.fixed", "probe.update",
                                     "probe.late"));
  advance(0.1);
  EXPECT_EQ(log.count("probe.start"), 1);
}

TEST_F(PrefabTest, StartComesBeforeTheFirstUpdateWhenNoStepRuns) {
  testing_support::add_probe(world(), log, "probe");
  // Shorter than a step, so the update pass has to call start itself.
  frame(0.005);
  EXPECT_THAT(log.lines, ElementsAre("probe.awake", "probe.start", "probe.update", "probe.late"));
}

TEST_F(PrefabTest, DisabledBehaviourGetsNoUpdates) {
  Probe& p = testing_support::add_probe(world(), log, "probe");
  // The log stays empty, so start is held back along with the updates.
  p.set_enabled(false);
  log.clear();
  advance(0.1);
  EXPECT_TRUE(log.lines.empty());
  p.set_enabled(true);
  frame();
  EXPECT_EQ(log.count("probe.update"), 1);
}

}  // namespace
