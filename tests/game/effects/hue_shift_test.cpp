/*
 * Drives the hue behaviours in a real engine world and compares the colours they write with
 * hsv_to_rgb at the engine clock's current time. HueShift and HueCycle are checked through the
 * renderers' materials, while the two backgrounds are checked through the sprite's own colour and
 * whether their object is still active. Each test builds its objects between begin_build and
 * end_build, so fields are set before the behaviours start, then runs frames. Expected colours
 * come from the clock, so the fixture's step length decides which hue each frame shows.
 */
#include "game/effects/hue_shift.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::Color;
using engine::hsv_to_rgb;

bool same(Color a, Color b) {
  return engine::colors_equal(a, b);
}

class HueShiftTest : public testing_support::EngineFixture {
 protected:
  // One physics step per frame, at multiples of 1/60 s.
  HueShiftTest() { engine.clock().set_fixed_step(1.0f / 60.0f); }
  float t() const { return static_cast<float>(engine.clock().time()); }

  engine::World& w = engine.world();
};

TEST_F(HueShiftTest, ColoursTheMaterialsOfItsObjectAndActiveChildren) {
  struct Case {
    float h, s, v;
  };
  // s = 0 is grey whatever the hue; h = 0 holds red.
  for (const Case c : {Case{0.05f, 0.7f, 1.0f}, Case{0.3f, 0.0f, 0.6f}, Case{0.0f, 0.8f, 0.9f}}) {
    SCOPED_TRACE(testing::Message() << "h=" << c.h << " s=" << c.s << " v=" << c.v);
    w.begin_build();
    engine::GameObject& root = w.create("title");
    auto& own = root.add<engine::SpriteRenderer>();
    own.color = Color::rgb(0.5f, 0.5f, 0.5f);
    auto& child = w.create("child", &root).add<engine::LineRenderer>();
    engine::GameObject& hidden = w.create("hidden", &root);
    auto& skipped = hidden.add<engine::SpriteRenderer>();
    // Switched off before the build ends, so its renderer is not among the two collected in rend
    // and its material keeps the default white.
    hidden.set_active(false);
    auto& hs = root.add<HueShift>();
    hs.h = c.h;
    hs.s = c.s;
    hs.v = c.v;
    w.end_build();
    EXPECT_EQ(hs.rend.size(), 2u);

    for (int k = 0; k < 9; ++k) frame();
    // The hue is h * t * 10 in turns: the first case reads it at t = 9/60 s, giving 0.05 * 0.15 *
    // 10 = 0.075.
    const Color want = hsv_to_rgb(c.h * t() * 10.0f, c.s, c.v);
    EXPECT_TRUE(same(own.material.color(), want));
    EXPECT_TRUE(same(child.material.color(), want));
    EXPECT_TRUE(same(skipped.material.color(), Color::white()));
    EXPECT_TRUE(same(own.color, Color::rgb(0.5f, 0.5f, 0.5f)));  // the sprite's own colour stays
    // These two checks pin the expected colour to plain arithmetic, so the test does not rest on
    // hsv_to_rgb alone. For the red case the lower channels are 0.9 * (1 - 0.8) = 0.18.
    if (c.s == 0.0f) {
      EXPECT_TRUE(same(want, {c.v, c.v, c.v, 1}));
    }
    if (c.h == 0.0f) {
      EXPECT_TRUE(same(want, {c.v, c.v * (1 - c.s), c.v * (1 - c.s), 1}));
    }
    // The next case builds in the same world, and the clock runs on: the cases are read at 0.15,
    // 0.30 and 0.45 s.
    w.destroy_now(root);
  }
}

// A background sprite behind its behaviour.
struct Background {
  engine::GameObject* object;
  engine::SpriteRenderer* sprite;
};

template <class B>
Background make_background(engine::World& w, engine::GameObject* bg1 = nullptr) {
  w.begin_build();
  engine::GameObject& o = w.create("bg");
  auto& sprite = o.add<engine::SpriteRenderer>();
  auto& b = o.add<B>();
  b.r = sprite;
  // Only a behaviour with a bg1 member takes the argument, so one helper serves both backgrounds;
  // for the other it is ignored.
  if constexpr (requires { b.bg1; }) b.bg1 = bg1;
  // The behaviour starts here, with r already set: a start colour can be read from the sprite
  // before any frame has run.
  w.end_build();
  return {&o, &sprite};
}

TEST_F(HueShiftTest, BackgroundRunsRoundTheWheelAndSwitchesOffAtTheFirstStepPast7Over60) {
  const Background bg = make_background<BackgroundHueShift>(w);
  // The hue is t * 10, so steps 1 to 6 go from 1/6 of a turn to a full one, and step 7 reaches
  // 7/6, where the colour is black and the object goes off.
  for (int step = 1; step <= 6; ++step) {
    frame();
    ASSERT_TRUE(bg.object->active()) << step;
    EXPECT_TRUE(same(bg.sprite->color, hsv_to_rgb(t() * 10.0f, 0.8f, 1.0f)));
  }
  EXPECT_TRUE(same(bg.sprite->color, Color{1.0f, 0.2f, 0.2f, 1}));  // t = 0.1: red again
  frame();                                                          // t = 7/60
  EXPECT_FALSE(bg.object->active());
  EXPECT_TRUE(same(bg.sprite->color, {0, 0, 0, 1}));
}

TEST_F(HueShiftTest, SecondBackgroundHandsOverToBg1OnceAtTheStepAfterOneSixtieth) {
  engine::LogCapture log;
  engine::GameObject& bg1 = w.create("bg1");
  bg1.set_active(false);
  const Background bg = make_background<BackgroundHueShift2>(w, &bg1);
  EXPECT_TRUE(same(bg.sprite->color, {1.0f, 0.13f, 0.13f, 1}));
  frame();  // t = 1/60: magenta, the last colour
  EXPECT_TRUE(bg.object->active());
  EXPECT_TRUE(same(bg.sprite->color, {1.0f, 0.2f, 1.0f, 1}));
  frame();
  EXPECT_FALSE(bg.object->active());
  EXPECT_TRUE(bg1.active());
  // Half a second more shows that the handover, logged as "bg1active", does not repeat.
  advance(0.5);
  EXPECT_EQ(log.count("bg1active"), 1);
}

TEST_F(HueShiftTest, BackgroundsInASceneLoadedLateSwitchOffAtTheirFirstStep) {
  engine::LogCapture log;
  // The clock is past both switch-off times before either background exists, so the limits count
  // from the engine's clock and not from when the object was made.
  advance(1.0);
  const Background first = make_background<BackgroundHueShift>(w);
  engine::GameObject& bg1 = w.create("bg1");
  bg1.set_active(false);
  const Background second = make_background<BackgroundHueShift2>(w, &bg1);
  frame();
  EXPECT_FALSE(first.object->active());
  EXPECT_FALSE(second.object->active());
  EXPECT_TRUE(bg1.active());
}

TEST_F(HueShiftTest, NothingChangesColourWhileTheTimeScaleIsZero) {
  w.begin_build();
  engine::GameObject& deco = w.create("deco");
  auto& sprite = deco.add<engine::SpriteRenderer>();
  auto& hs = deco.add<HueShift>();
  hs.h = 0.01f;
  hs.s = 0.8f;
  w.end_build();
  const Background bg = make_background<BackgroundHueShift>(w);
  // Two frames bring the clock to 2/60 s, short of the background's 7/60 s, so it is still active
  // when time stops. The 2 s advance below would switch it off if the clock still ran.
  frame();
  frame();
  const Color deco_before = sprite.material.color(), bg_before = bg.sprite->color;
  engine.clock().set_time_scale(0.0f);
  advance(2.0);
  EXPECT_EQ(sprite.material.color(), deco_before);
  EXPECT_EQ(bg.sprite->color, bg_before);
  EXPECT_TRUE(bg.object->active());
}

// The webs' cycle keeps its colour where HueShift runs out to black, and
// stands still at time scale 0 like it.
TEST_F(HueShiftTest, HueCycleGoesRoundTheWheelAgainWhereHueShiftTurnsBlack) {
  w.begin_build();
  engine::GameObject& web = w.create("web");
  auto& cycled = web.add<engine::SpriteRenderer>();
  auto& cycle = web.add<HueCycle>();
  engine::GameObject& title = w.create("title");
  auto& shifted = title.add<engine::SpriteRenderer>();
  auto& shift = title.add<HueShift>();
  for (auto* b : {&cycle.h, &shift.h}) *b = 0.05f;  // half a turn a second
  cycle.s = shift.s = 0.6f;
  w.end_build();
  for (int k = 0; k < 200; ++k) frame();  // 3.3 s: past 7/6 of a turn
  // After 200 frames the hue is about 0.05 * 3.33 * 10 = 1.67 turns. HueCycle shows its fraction,
  // 0.67, while HueShift is already black.
  const float hue = 0.05f * t() * 10.0f;
  EXPECT_TRUE(same(shifted.material.color(), hsv_to_rgb(0, 0, 0)));
  EXPECT_TRUE(same(cycled.material.color(), hsv_to_rgb(hue - std::floor(hue), 0.6f, 1.0f)));
  EXPECT_FALSE(same(cycled.material.color(), hsv_to_rgb(0, 0, 0)));
  const Color before = cycled.material.color();
  engine.clock().set_time_scale(0.0f);
  advance(2.0);
  EXPECT_EQ(cycled.material.color(), before);
}

}  // namespace
