#include <gtest/gtest.h>

#include "engine/render/render_device.h"
#include "tests/engine/render/pixels.h"

namespace {

using engine::Color;
using engine::Vec2;
using namespace engine::render;
using render_test::capture;
using render_test::Pixels;

// A world with a sharp vertical black/white edge at x = 0 and some stripes,
// drawn through the world layer with `effects`.
Pixels draw_world(RenderDevice& d, const EffectStack& effects) {
  d.begin_frame(Color::hex(0x000000));
  d.begin_world_layer();
  d.set_view({{0, 0}, 20});
  d.fill_rect({0, -10, 20, 20}, Color::white());
  for (int i = 0; i < 8; ++i) {
    d.fill_rect({-9.5f + static_cast<float>(i), -10, 0.4f, 20}, Color::hex(0xFF4000));
  }
  d.end_world_layer(effects);
  return capture(d);
}

class EffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device = RenderDevice::create_offscreen(320, 320);
    ASSERT_TRUE(device);
    plain = draw_world(*device, {});
  }
  // Pixels of row y whose red channel is strictly between dark and bright.
  static int intermediate(const Pixels& p, int y, int x_from, int x_to) {
    int n = 0;
    for (int x = x_from; x < x_to; ++x) n += (p.red(x, y) > 25 && p.red(x, y) < 230) ? 1 : 0;
    return n;
  }
  std::unique_ptr<RenderDevice> device;
  Pixels plain;
};

TEST_F(EffectsTest, WorldLayerWithoutEffectsIsTheWorldAsDrawn) {
  EXPECT_EQ(plain.red(200, 160), 255);  // white half
  EXPECT_EQ(plain.blue(200, 160), 255);
  EXPECT_EQ(plain.red(161, 10), 255);
  EXPECT_EQ(intermediate(plain, 160, 150, 170), 0);  // the edge is sharp
  // Drawn directly, without the layer, gives the same picture.
  device->begin_frame(Color::hex(0x000000));
  device->set_view({{0, 0}, 20});
  device->fill_rect({0, -10, 20, 20}, Color::white());
  for (int i = 0; i < 8; ++i)
    device->fill_rect({-9.5f + static_cast<float>(i), -10, 0.4f, 20}, Color::hex(0xFF4000));
  EXPECT_EQ(capture(*device).count_different(plain, 2), 0);
}

TEST_F(EffectsTest, BlurTurnsASharpEdgeIntoAGradient) {
  EffectStack fx;
  fx.blur.on = true;
  const Pixels blurred = draw_world(*device, fx);
  EXPECT_GE(intermediate(blurred, 160, 140, 180), 6);
  // Far from any edge the colours stay what they were.
  EXPECT_GT(blurred.red(300, 160), 240);
  EXPECT_GT(blurred.blue(300, 160), 240);
  // Stronger blur spreads wider.
  fx.blur.strength = 2.0f;
  const Pixels stronger = draw_world(*device, fx);
  EXPECT_GT(intermediate(stronger, 160, 100, 220), intermediate(blurred, 160, 100, 220));
  // Off, or at no strength, nothing changes.
  fx.blur.strength = 0.0f;
  EXPECT_EQ(draw_world(*device, fx).count_different(plain, 2), 0);
  fx.blur = {false, 1.0f};
  EXPECT_EQ(draw_world(*device, fx).count_different(plain, 2), 0);
}

TEST_F(EffectsTest, RippleDistortsAtFullAmountAndVanishesWhenFaint) {
  // Drawn on the CPU over the output, and through the renderer's mesh as a
  // window draws it: the same wave either way.
  auto gpu = RenderDevice::create_offscreen(320, 320, Backend::Gpu);
  ASSERT_TRUE(gpu);
  for (RenderDevice* d : {device.get(), gpu.get()}) {
    SCOPED_TRACE(d->backend_name());
    RenderDevice& dev = *d;
    EffectStack fx;
    fx.ripple.on = true;
    fx.ripple.center_world = {0, 0};
    fx.ripple.amount = 50.0f;
    fx.ripple.time_seconds = 0.1f;
    const Pixels strong = draw_world(dev, fx);
    EXPECT_GT(strong.count_different(plain), 300);
    // The picture is moved, not wiped: the white half is still mostly white.
    EXPECT_GT(strong.red(300, 300), 240);

    fx.ripple.amount = 0.5f;  // decayed below visibility: drawn straight
    EXPECT_EQ(draw_world(dev, fx).count_different(plain, 2), 0);
    fx.ripple.amount = 0.0f;
    EXPECT_EQ(draw_world(dev, fx).count_different(plain, 2), 0);

    // The wave moves with time.
    fx.ripple.amount = 50.0f;
    fx.ripple.time_seconds = 0.3f;
    EXPECT_GT(draw_world(dev, fx).count_different(strong), 100);
  }
}

TEST_F(EffectsTest, PlannedEffectsDecideWhetherTheLayerIsNeeded) {
  const auto draw = [&](const EffectStack& fx) {
    device->begin_frame(Color::hex(0x000000));
    device->begin_world_layer(fx);
    device->set_view({{0, 0}, 20});
    device->fill_rect({0, -10, 20, 20}, Color::white());
    for (int i = 0; i < 8; ++i)
      device->fill_rect({-9.5f + static_cast<float>(i), -10, 0.4f, 20}, Color::hex(0xFF4000));
    device->end_world_layer(fx);
    return capture(*device);
  };
  EffectStack faint;
  faint.ripple = {true, {0, 0}, 0.9f, 0.0f};  // on, but decayed below visibility
  EXPECT_EQ(draw(faint).count_different(plain, 2), 0);
  EffectStack blur;
  blur.blur.on = true;
  EXPECT_EQ(draw(blur).count_different(draw_world(*device, blur), 2), 0);
}

TEST_F(EffectsTest, BlurAndRippleTogetherStillCoverTheOutput) {
  EffectStack fx;
  fx.blur.on = true;
  fx.ripple = {true, {2, 2}, 50.0f, 0.2f};
  const Pixels both = draw_world(*device, fx);
  EXPECT_GT(both.count_different(plain), 300);
  EXPECT_GT(both.red(310, 10), 240);  // corners are pinned, never left empty
}

}  // namespace
