/*
 * Drives a RipplePostProcessor on a camera object frame by frame and reads back the amount it
 * writes into the effect's material. The fixture wires the processor to that effect and to an
 * object whose position becomes the ripple's centre. A frame feeds the current amount first and
 * applies Friction afterwards, so the material holds a value one decay step behind Amount.
 */
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "game/core/names.h"
#include "game/effects/ripple_post_processor.h"
#include "tests/support/engine_fixture.h"

namespace {

class RippleTest : public testing_support::EngineFixture {
 protected:
  RippleTest() {
    engine::GameObject& camera = engine.world().create("camera");
    effect = &camera.add<engine::RippleEffect>();
    ripple = &camera.add<RipplePostProcessor>();
    ripple->RippleMaterial = effect;
    centre = &engine.world().create("turret");
    ripple->bullet = centre;
  }
  float fed() const { return effect->material.get_float(names::material::kAmount); }

  engine::RippleEffect* effect = nullptr;
  RipplePostProcessor* ripple = nullptr;
  engine::GameObject* centre = nullptr;
};

TEST_F(RippleTest, FeedsFullStrengthFirstThenDecaysByFrictionEachFrame) {
  EXPECT_EQ(ripple->MaxAmount, 50.0f);
  EXPECT_EQ(ripple->Friction, 0.9f);
  frame();
  EXPECT_EQ(fed(), 0.0f);  // the shader is fed even with no ripple running

  ripple->Ripple();
  frame();
  EXPECT_EQ(fed(), 50.0f);
  frame();
  EXPECT_EQ(fed(), 50.0f * 0.9f);
  frame();
  EXPECT_EQ(fed(), 50.0f * 0.9f * 0.9f);
}

TEST_F(RippleTest, DecaysWhileTheGameIsFrozen) {
  engine.clock().set_time_scale(0.0f);
  ripple->Ripple();
  for (int i = 0; i < 38; ++i) frame();
  // With the defaults it falls below 1 after 38 frames.
  EXPECT_GT(fed(), 1.0f);
  // Frame 38 fed 50 * 0.9^37, about 1.01, and then decayed Amount to 50 * 0.9^38, about 0.91.
  EXPECT_LT(ripple->Amount, 1.0f);
  EXPECT_GT(ripple->Amount, 0.0f);
}

TEST_F(RippleTest, ASecondRippleInTheSameFrameRestartsAndMovesTheCentre) {
  centre->transform().set_position({1, 2});
  ripple->Ripple();
  centre->transform().set_position({-3, 4});
  ripple->Ripple();
  EXPECT_EQ(ripple->Amount, 50.0f);
  EXPECT_EQ(effect->material.get_float(names::material::kCenterX), -3.0f);
  EXPECT_EQ(effect->material.get_float(names::material::kCenterY), 4.0f);
  frame();
  EXPECT_EQ(fed(), 50.0f);

  // A ripple halfway through its fade starts again from full strength.
  frame();
  // Two frames have brought Amount to 40.5. The restart replaces that value; adding to it would
  // feed 90.5.
  ripple->Ripple();
  frame();
  EXPECT_EQ(fed(), 50.0f);
}

}  // namespace
