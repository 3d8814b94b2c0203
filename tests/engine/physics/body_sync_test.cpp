/*
 * Checks that transforms and Box2D bodies stay in step. A kinematic body follows its transform,
 * parents included; a dynamic body moves under physics and writes its position back, unless code
 * moves the transform first. The rest covers when bodies come and go: during a build, while time
 * is frozen and when objects are destroyed.
 */
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/runtime/engine.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::BodyType;
using engine::GameObject;
using engine::Vec2;

// Degrees to radians, as transforms turn in degrees and Box2D in radians: 90 * kRad is about
// 1.571.
constexpr float kRad = engine::kPi / 180.0f;

class BodySyncTest : public testing_support::EngineFixture {
 protected:
  engine::World& world() { return engine.world(); }
  // The object must have a RigidBody2D, as the component is used without a null check.
  b2Body* body_of(GameObject& o) { return o.get<engine::RigidBody2D>()->body(); }
};

TEST_F(BodySyncTest, KinematicBodyFollowsItsTransformThroughTheParent) {
  GameObject& pivot = world().create("pivot");
  pivot.transform().set_position({1.0f, 1.0f});
  GameObject& arm = world().create("arm", &pivot);
  arm.transform().set_local_position({2.0f, 0.0f});
  arm.add<engine::RigidBody2D>(BodyType::Kinematic);
  arm.add<engine::Collider2D>(0.3f);
  b2Body* body = body_of(arm);
  ASSERT_NE(body, nullptr);

  // The arm sits 2 units from a pivot at (1, 1). At 90 degrees its offset (2, 0) turns into (0,
  // 2), which puts it at (1, 3); 180 gives (-1, 1) and -90 gives (1, -1).
  struct Case {
    float parent_degrees;
    Vec2 expected;
  };
  for (const Case c :
       {Case{90.0f, {1.0f, 3.0f}}, Case{180.0f, {-1.0f, 1.0f}}, Case{-90.0f, {1.0f, -1.0f}}}) {
    SCOPED_TRACE(c.parent_degrees);
    pivot.transform().set_rotation(c.parent_degrees);
    frame(0.02);
    EXPECT_NEAR(body->GetPosition().x, c.expected.x, 1e-4);
    EXPECT_NEAR(body->GetPosition().y, c.expected.y, 1e-4);
    EXPECT_NEAR(body->GetAngle(), c.parent_degrees * kRad, 1e-4);
  }
}

TEST_F(BodySyncTest, DynamicBodyWritesBackToItsTransform) {
  GameObject& ball = world().create("ball");
  auto& rb = ball.add<engine::RigidBody2D>(BodyType::Dynamic);
  ball.add<engine::Collider2D>(0.2f);
  rb.set_velocity({3.0f, 0.0f});
  advance(1.0);
  // 3 units a second for 1 s.
  EXPECT_NEAR(ball.transform().position().x, 3.0f, 1e-3);
  // Nothing pulls the ball down: y stays at 0 without any gravity setting here.
  EXPECT_NEAR(ball.transform().position().y, 0.0f, 1e-4);
  EXPECT_NEAR(rb.velocity().x, 3.0f, 1e-4);

  // Code that moves a dynamic body is pushed to it before the next step.
  ball.transform().set_position({-5.0f, 2.0f});
  // Stopped so that the step does not carry it off the new place: at 3 units a second, 0.02 s
  // would add 0.06.
  rb.set_velocity({0.0f, 0.0f});
  frame(0.02);
  EXPECT_NEAR(body_of(ball)->GetPosition().x, -5.0f, 1e-4);
  EXPECT_NEAR(body_of(ball)->GetPosition().y, 2.0f, 1e-4);
}

TEST_F(BodySyncTest, VelocitySetBeforeTheBodyExistsIsKept) {
  world().begin_build();
  GameObject& ball = world().create("ball");
  auto& rb = ball.add<engine::RigidBody2D>(BodyType::Dynamic);
  ball.add<engine::Collider2D>(0.2f);
  // Set while the build is still open, so the component has to keep the value until the body is
  // made.
  rb.set_velocity({0.0f, 4.0f});
  world().end_build();
  advance(0.5);
  // 4 units a second for 0.5 s; a lost velocity would leave the ball at 0.
  EXPECT_NEAR(ball.transform().position().y, 2.0f, 1e-3);
}

TEST_F(BodySyncTest, NoStepMovesBodiesWhileTimeIsFrozen) {
  GameObject& ball = world().create("ball");
  auto& rb = ball.add<engine::RigidBody2D>(BodyType::Dynamic);
  ball.add<engine::Collider2D>(0.2f);
  rb.set_velocity({3.0f, 0.0f});
  engine.clock().set_time_scale(0.0f);
  advance(1.0);
  // Compared exactly, since no step may run at all; at normal speed the ball would be at 3.
  EXPECT_EQ(ball.transform().position().x, 0.0f);
}

TEST_F(BodySyncTest, DestroyingObjectsRemovesTheirBodies) {
  GameObject& a = world().create("a");
  a.add<engine::Collider2D>(0.2f);  // gets a static body of its own
  GameObject& b = world().create("b");
  b.add<engine::RigidBody2D>(BodyType::Dynamic);
  b.add<engine::Collider2D>(0.2f);
  // The engine's count and Box2D's own must agree, both here and after the removal, or a body
  // would be left behind in one of them.
  EXPECT_EQ(engine.physics().body_count(), 2u);
  EXPECT_EQ(engine.physics().b2().GetBodyCount(), 2);
  // One object goes at once and the other at the end of the frame, so both ways of destroying have
  // to free the body.
  world().destroy_now(a);
  world().destroy(b);
  frame();
  EXPECT_EQ(engine.physics().body_count(), 0u);
  EXPECT_EQ(engine.physics().b2().GetBodyCount(), 0);
}

}  // namespace
