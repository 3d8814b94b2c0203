/*
 * Runs camera shakes frame by frame on a world with one camera object, and checks that the offset
 * appears, reaches the camera and returns to exactly zero. A separate test samples the noise
 * function over a long range.
 */
#include "engine/scene/camera_shake.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/world.h"
#include "engine/scene/components.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::CameraShake;

class CameraShakeTest : public testing_support::EngineFixture {
 protected:
  CameraShakeTest() {
    engine::GameObject& o = engine.world().create("camera");
    camera = &o.add<engine::Camera2D>();
    shake = &o.add<CameraShake>();
    frame();
  }
  // Largest offset seen over `seconds` of frames.
  float largest_offset(double seconds) {
    float most = 0.0f;
    // Adding 0.5 rounds to the nearest whole frame, so a product just under 18 still gives 18
    // frames.
    const int frames = static_cast<int>(seconds * 60.0 + 0.5);
    for (int i = 0; i < frames; ++i) {
      frame();
      most = std::max(most, shake->offset().length());
    }
    return most;
  }
  engine::Camera2D* camera = nullptr;
  CameraShake* shake = nullptr;
};

TEST_F(CameraShakeTest, OffsetMovesDuringAShakeAndIsZeroAfterIt) {
  EXPECT_EQ(shake->offset(), engine::Vec2{});
  shake->shake_once(4.0f, 4.0f, 0.1f, 0.5f);
  const float most = largest_offset(0.5);
  EXPECT_GT(most, 0.0f);
  EXPECT_LE(most, 4.0f * CameraShake::kUnitsPerMagnitude * 1.5f);
  EXPECT_EQ(camera->shake_offset, shake->offset());
  // The shake lasts 0.1 + 0.5 = 0.6 seconds. With the 0.5 already run, this passes its end.
  advance(0.2);
  EXPECT_EQ(shake->offset(), engine::Vec2{});
  EXPECT_EQ(shake->angle(), 0.0f);
  EXPECT_EQ(camera->shake_offset, engine::Vec2{});
  EXPECT_EQ(shake->active_shakes(), 0u);
  EXPECT_EQ(shake->shakes_started(), 1);
}

TEST_F(CameraShakeTest, ShakesAddUpAndRunWhileTimeIsFrozen) {
  engine.clock().set_time_scale(0.0f);
  shake->shake_once(2.0f, 3.0f, 0.0f, 0.3f);
  shake->shake_once(2.0f, 3.0f, 0.2f, 0.2f);
  frame();
  EXPECT_EQ(shake->active_shakes(), 2u);
  EXPECT_GT(largest_offset(0.3), 0.0f);
  // The shakes last 0.3 and 0.4 seconds. One frame plus 0.3 seconds ends the first and leaves the
  // second a little under 0.1.
  EXPECT_EQ(shake->active_shakes(), 1u);
  advance(0.2);
  EXPECT_EQ(shake->active_shakes(), 0u);
  EXPECT_EQ(shake->offset(), engine::Vec2{});
}

TEST(SmoothNoiseTest, StaysInRangeAndIsContinuous) {
  float previous = engine::smooth_noise(-50.0f);
  for (float x = -50.0f; x < 5000.0f; x += 0.01f) {
    const float n = engine::smooth_noise(x);
    ASSERT_GE(n, -1.0f) << x;
    ASSERT_LE(n, 1.0f) << x;
    // x moves by 0.01 a step, so a jump between neighbouring samples would break this limit.
    ASSERT_LT(std::abs(n - previous), 0.1f) << x;
    previous = n;
  }
}

}  // namespace
