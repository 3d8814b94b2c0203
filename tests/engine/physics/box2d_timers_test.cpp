#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include "engine/physics/physics.h"

namespace {

// A step busy enough that any clock would see it: a few hundred circles
// piled on one another.
float profiled_step(engine::PhysicsWorld& physics) {
  b2World& w = physics.b2();
  b2CircleShape circle;
  circle.m_radius = 0.5f;
  for (int row = 0; row < 20; ++row) {
    for (int column = 0; column < 15; ++column) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      def.position.Set(static_cast<float>(column) * 0.1f, static_cast<float>(row) * 0.1f);
      w.CreateBody(&def)->CreateFixture(&circle, 1.0f);
    }
  }
  for (int i = 0; i < 5; ++i) physics.step(0.02f);
  return w.GetProfile().step;
}

// The program's own Box2D timers are the ones Box2D calls: they read no
// clock (the profile stays zero) unless a benchmark turns profiling on.
TEST(Box2dTimers, ReadNoClockUnlessProfiling) {
  ASSERT_FALSE(engine::PhysicsWorld::profiling());
  {
    engine::PhysicsWorld quiet;
    EXPECT_EQ(profiled_step(quiet), 0.0f);
    const b2Profile& p = quiet.b2().GetProfile();
    EXPECT_EQ(p.collide + p.solve + p.solveInit + p.solveVelocity + p.broadphase, 0.0f);
  }
  // The same step profiled does read a time, so the zero above is the
  // timers' doing and not a step too quick to see.
  ASSERT_TRUE(engine::PhysicsWorld::set_profiling(true));
  engine::PhysicsWorld timed;
  EXPECT_GT(profiled_step(timed), 0.0f);
  engine::PhysicsWorld::set_profiling(false);
}

}  // namespace
