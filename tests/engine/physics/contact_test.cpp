/*
 * Checks which contacts reach an object's behaviours when bodies meet, and what happens when a
 * handler destroys one of the two. The helpers build a bullet that flies right from the origin and
 * a square wall in its way, each with a Probe that records contacts and can run an on_hit handler.
 * The rule under test is that an object marked during a contact still gets its side of that
 * contact but no later one, while one destroyed at once gets nothing more.
 */
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/physics/physics.h"
#include "engine/runtime/engine.h"
#include "tests/engine/core/probe.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::BodyType;
using engine::GameObject;
using engine::ObjectRef;
using engine::Vec2;
using testing_support::EventLog;
using testing_support::Probe;

// Corners run counterclockwise from the lower left; box(0.5) spans -0.5 to 0.5 on both axes.
std::vector<Vec2> box(float half) {
  return {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
}

class ContactTest : public testing_support::ProbeFixture {
 protected:
  engine::World& world() { return engine.world(); }

  // An object with a probe, a body and a collider, built as a prefab would be.
  // A circle of `radius`, or a square of half-size `-radius` when negative.
  Probe& make(const char* name, const char* tag, BodyType type, Vec2 at, float radius,
              bool trigger = false, bool contacts_only = false) {
    // Tag, position, flags and collider are all set before end_build(), so the object goes live
    // complete and not half configured.
    world().begin_build();
    GameObject& o = world().create(name);
    o.set_tag(tag);
    o.transform().set_position(at);
    auto& rb = o.add<engine::RigidBody2D>(type);
    rb.contacts_only = contacts_only;
    auto& col =
        radius > 0 ? o.add<engine::Collider2D>(radius) : o.add<engine::Collider2D>(box(-radius));
    col.set_trigger(trigger);
    Probe& p = o.add<Probe>();
    p.log = &log;
    p.name = name;
    world().end_build();
    return p;
  }
  // With the defaults, the bullet (radius 0.2) meets the wall's face at x = 1.5 when its centre is
  // at 1.3, after about 0.13 s. The usual advance(0.5) leaves ample time.
  Probe& bullet(const char* name = "bullet", Vec2 at = {0, 0}, Vec2 velocity = {10, 0},
                bool contacts_only = false) {
    Probe& p = make(name, "bullet", BodyType::Dynamic, at, 0.2f, false, contacts_only);
    p.object().get<engine::RigidBody2D>()->set_velocity(velocity);
    return p;
  }
  // The negative size asks make() for a square of half-size 0.5, so the default wall covers x from
  // 1.5 to 2.5.
  Probe& wall(BodyType type, const char* name = "wall", Vec2 at = {2, 0}, bool trigger = false) {
    return make(name, "planet", type, at, -0.5f, trigger);
  }
  float x_of(Probe& p) { return p.object().transform().position().x; }
};

TEST_F(ContactTest, DynamicBodyHittingKinematicOrStaticGivesOneContactToEachSide) {
  for (const BodyType type : {BodyType::Kinematic, BodyType::Static}) {
    SCOPED_TRACE(type == BodyType::Kinematic ? "kinematic" : "static");
    Probe& b = bullet();
    Probe& w = wall(type);
    advance(0.5);
    ASSERT_EQ(b.contacts.size(), 1u);
    ASSERT_EQ(w.contacts.size(), 1u);
    EXPECT_EQ(b.contacts[0].get(), &w.object());
    EXPECT_EQ(w.contacts[0].get(), &b.object());
    EXPECT_LT(x_of(b), 1.6f) << "a plain body is stopped by what it hits";
    // Clears both objects away so that the second pass does not meet the first pass's wall.
    world().destroy_now(b.object());
    world().destroy_now(w.object());
  }
}

TEST_F(ContactTest, ContactNamesTheOtherColliderAndTag) {
  Probe& b = bullet();
  Probe& w = wall(BodyType::Static);
  std::string tag;
  engine::Collider2D* collider = nullptr;
  // Copies out what the test needs, because the contact is only looked at inside the handler.
  b.on_hit = [&](Probe&, const engine::Contact& c) {
    tag = c.other_tag();
    collider = c.other_collider;
  };
  advance(0.5);
  EXPECT_EQ(tag, "planet");
  EXPECT_EQ(collider, w.object().get<engine::Collider2D>());
}

TEST_F(ContactTest, PassThroughCasesRaiseTheExpectedContacts) {
  // `contacts` is the number expected on each side. In all cases the bullet must pass through;
  // only the contacts-only bullet still reports the hit.
  struct Case {
    const char* name;
    bool trigger_wall;
    bool contacts_only_bullet;
    bool wall_inactive;
    std::size_t contacts;
  };
  const Case cases[] = {
      {"sensor wall", true, false, false, 0},
      {"contacts-only bullet", false, true, false, 1},
      {"inactive wall", false, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Probe& b = bullet("bullet", {0, 0}, {10, 0}, c.contacts_only_bullet);
    Probe& w = wall(BodyType::Static, "wall", {2, 0}, c.trigger_wall);
    // Switched off after it was built, so the wall has a body that must be ignored.
    if (c.wall_inactive) w.object().set_active(false);
    advance(0.5);
    EXPECT_EQ(b.contacts.size(), c.contacts);
    EXPECT_EQ(w.contacts.size(), c.wall_inactive ? 0u : c.contacts);
    // Unhindered, the bullet gets to 10 * 0.5 = 5; a stopped one would stay near 1.3.
    EXPECT_GT(x_of(b), 4.0f) << "the bullet should fly on through";
    world().destroy_now(b.object());
    world().destroy_now(w.object());
  }
}

TEST_F(ContactTest, DeactivationDisablesTheBodyAndActivationRestoresIt) {
  Probe& w = wall(BodyType::Static);
  // The same pointer is used through both changes: switching the object off disables its body and
  // does not replace it.
  b2Body* body = w.object().get<engine::RigidBody2D>()->body();
  ASSERT_NE(body, nullptr);
  w.object().set_active(false);
  EXPECT_FALSE(body->IsEnabled());
  w.object().set_active(true);
  EXPECT_TRUE(body->IsEnabled());
  Probe& b = bullet();
  advance(0.5);
  EXPECT_EQ(b.contacts.size(), 1u);
}

TEST_F(ContactTest, BothSidesRunTheirRulesWhenTheFirstRemovesItself) {
  // Two bullets that meet remove each other, whichever Box2D reports first.
  Probe& left = bullet("left", {0, 0}, {5, 0});
  Probe& right = bullet("right", {2, 0}, {-5, 0});
  // Both objects are gone after advance(), so the references taken now are what can still be
  // asked; `left` and `right` must not be used by then.
  ObjectRef l(left.object()), r(right.object());
  auto remove_self = [](Probe& self, const engine::Contact&) {
    // Only marks the object, which lets the other bullet's side of the same contact still be
    // delivered.
    self.world().destroy(self.object());
  };
  left.on_hit = remove_self;
  right.on_hit = remove_self;
  // The gap of 2 - 0.4 = 1.6 closes at 10 units a second, so they meet after about 0.16 s.
  advance(0.5);
  EXPECT_FALSE(l);
  EXPECT_FALSE(r);
  EXPECT_EQ(log.count("left.contact"), 1);
  EXPECT_EQ(log.count("right.contact"), 1);
}

TEST_F(ContactTest, ObjectMarkedByTheOtherSideStillReceivesThatContact) {
  // Box2D's order of the two sides is not ours to choose: try both creation orders.
  for (const bool killer_first : {true, false}) {
    SCOPED_TRACE(killer_first ? "killer made first" : "victim made first");
    // Both passes use the same names, so old entries would spoil the counts.
    log.clear();
    Probe* killer = nullptr;
    Probe* victim = nullptr;
    if (killer_first) {
      killer = &wall(BodyType::Kinematic, "killer");
      victim = &bullet("victim");
    } else {
      victim = &bullet("victim");
      killer = &wall(BodyType::Kinematic, "killer");
    }
    // The killer marks the other object, which may happen before the victim has been told of the
    // hit.
    killer->on_hit = [](Probe&, const engine::Contact& c) { c.other->world().destroy(*c.other); };
    ObjectRef v(victim->object());
    advance(0.5);
    EXPECT_FALSE(v);
    EXPECT_EQ(log.count("killer.contact"), 1);
    EXPECT_EQ(log.count("victim.contact"), 1);
    // The victim was already removed at the end of its frame, so only the killer is left to clear.
    world().destroy_now(killer->object());
  }
}

TEST_F(ContactTest, ObjectPendingDestructionReceivesNoFurtherContacts) {
  // Already pending before the step: nothing.
  Probe& doomed = bullet("doomed", {1.5f, 0}, {0, 0});
  // The doomed bullet, at x = 1.5 with radius 0.2, already overlaps this wall's face, so only its
  // pending state can keep the contact from it.
  Probe& w = wall(BodyType::Static);
  world().destroy(doomed.object());
  frame(0.02);
  EXPECT_EQ(log.count("doomed.contact"), 0);
  frame();

  // Removed by its first contact of a step: not told of the second.
  log.clear();
  world().destroy_now(w.object());
  Probe& greedy = bullet("greedy", {0, 0}, {0, 0});
  // This wall covers x from 0 to 1 and the next one -1 to 0. The bullet at the origin overlaps
  // both, so both contacts begin in the same step.
  wall(BodyType::Static, "w1", {0.5f, 0});
  wall(BodyType::Static, "w2", {-0.5f, 0});
  greedy.on_hit = [](Probe& self, const engine::Contact&) { self.world().destroy(self.object()); };
  frame(0.02);
  EXPECT_EQ(log.count("greedy.contact"), 1);
  // Neither wall is pending, so each hears of its contact even though the bullet was marked by the
  // first.
  EXPECT_EQ(log.count("w1.contact") + log.count("w2.contact"), 2);
}

TEST_F(ContactTest, HandlerThatDestroysNowEndsDeliveryToThatObject) {
  Probe& b = bullet();
  // It keeps its default name, so anything it received would be logged as "probe.contact".
  b.object().add<Probe>().log = &log;  // a second behaviour, after the one that destroys
  ObjectRef ref(b.object());
  wall(BodyType::Static);
  // The object is gone when destroy_now() returns, so nothing may touch `self` after it, and
  // delivery must not go on to the second behaviour.
  b.on_hit = [](Probe& self, const engine::Contact&) { self.world().destroy_now(self.object()); };
  advance(0.5);
  EXPECT_FALSE(ref);
  EXPECT_EQ(log.count("bullet.contact"), 1);
  EXPECT_EQ(log.count("probe.contact"), 0);
}

}  // namespace
