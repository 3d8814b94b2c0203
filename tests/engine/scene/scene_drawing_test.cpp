/*
 * Draws small scenes on an offscreen device and reads single pixels back, to check drawing order,
 * material tint and object transforms together. One test builds up its scene step by step, a
 * backdrop sprite, then a line, then a particle, so each check depends on the state left by the
 * ones before. The world is never advanced between checks; the at helper draws the scene anew each
 * time.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/world.h"
#include "engine/render/render_device.h"
#include "engine/scene/components.h"
#include "engine/scene/particle_system.h"
#include "engine/scene/scene_renderer.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::Color;
using engine::Vec2;
using engine::Vec3;

// Line renderers and particle systems drawn by the scene renderer, in one
// order with the sprites, tinted by their materials.
class SceneDrawingTest : public testing_support::EngineFixture {
 protected:
  SceneDrawingTest() : device(engine::render::RenderDevice::create_offscreen(100, 100)) {
    engine::GameObject& cam = engine.world().create("camera");
    auto& camera = cam.add<engine::Camera2D>();
    // Ten units on 100 pixels is 10 pixels per unit, and the square output shows -5 to 5 on both
    // axes.
    camera.view_height = 10.0f;
    camera.background = Color::hex(0x000000);
    renderer = std::make_unique<engine::SceneRenderer>(*device);
  }
  // Each call renders the whole scene first, so a property changed just before it is already
  // visible in the pixel.
  Color at(Vec2 world) {
    renderer->draw(engine);
    const Vec2 px = device->world_to_pixel(world);
    return device->read_pixel(static_cast<int>(px.x), static_cast<int>(px.y));
  }
  static bool is(Color got, Color want) {
    return std::abs(got.r - want.r) < 0.05f && std::abs(got.g - want.g) < 0.05f &&
           std::abs(got.b - want.b) < 0.05f;
  }

  std::unique_ptr<engine::render::RenderDevice> device;
  std::unique_ptr<engine::SceneRenderer> renderer;
};

TEST_F(SceneDrawingTest, LinesAndParticlesDrawInOrderWithSpritesThroughTheirMaterials) {
  const Color red = Color::rgb(1, 0, 0), blue = Color::rgb(0, 0, 1);
  engine::GameObject& back = engine.world().create("back");
  auto& sprite = back.add<engine::SpriteRenderer>();
  // Ignores the position it is handed and fills more than the visible area, so wherever nothing
  // else is drawn the backdrop's colour shows.
  sprite.draw = [](engine::render::RenderDevice& d, Vec2, float, Vec2, Color c) {
    d.fill_rect({-10, -10, 20, 20}, c);
  };
  sprite.color = blue;

  engine::GameObject& lo = engine.world().create("line");
  auto& line = lo.add<engine::LineRenderer>();
  line.width_multiplier = 1.0f;
  line.color = red;
  // The count is set first, to make room for the two points copied in next.
  line.set_position_count(2);
  const Vec3 ends[] = {{-4, 0, 0}, {4, 0, 0}};
  line.set_positions(ends);
  line.order = 1;
  EXPECT_TRUE(is(at({0, 0}), red));
  line.order = -1;  // under the backdrop
  EXPECT_TRUE(is(at({0, 0}), blue));
  line.order = 1;
  line.material.set_color(Color::rgb(0, 1, 1));  // red times cyan is black
  EXPECT_TRUE(is(at({0, 0}), Color::rgb(0, 0, 0)));
  line.enabled = false;
  EXPECT_TRUE(is(at({0, 0}), blue));

  // Local points follow the object.
  line.enabled = true;
  line.material.set_color(Color::white());
  line.use_world_space = false;
  lo.transform().set_position({0, 3});
  // The line is 1 wide and now runs along y = 3, covering about 2.5 to 3.5, so the origin shows
  // the backdrop again.
  EXPECT_TRUE(is(at({0, 0}), blue));
  EXPECT_TRUE(is(at({0, 3}), red));

  sprite.material.set_color(Color::rgb(0, 0, 0.5f));
  // The line does not reach this point, so only the sprite's own tint is read: blue times half
  // blue.
  EXPECT_TRUE(is(at({3, -3}), Color::rgb(0, 0, 0.5f)));

  engine::GameObject& po = engine.world().create("particles");
  po.transform().set_position({2, -2});
  auto& ps = po.add<engine::ParticleSystem>();
  // With no speed, a point shape and no steady emission, the single particle from emit stays at
  // the object's position, where the pixel is read.
  ps.main.start_speed = {0, 0};
  ps.main.start_size = {2, 2};
  ps.main.start_color = Color::rgb(0, 1, 0);
  ps.shape.shape = engine::ParticleSystem::Shape::Point;
  ps.emission.rate_over_time = 0.0f;
  ps.emit(1);
  auto& pr = po.add<engine::ParticleSystemRenderer>();
  pr.order = 2;
  EXPECT_TRUE(is(at({2, -2}), Color::rgb(0, 1, 0)));
  pr.material.set_color(Color::rgb(0, 0.5f, 0));
  EXPECT_TRUE(is(at({2, -2}), Color::rgb(0, 0.5f, 0)));

  // A warm frame of all three allocates nothing.
  renderer->draw(engine);
  testing_support::AllocationCounter counter;
  renderer->draw(engine);
  EXPECT_EQ(counter.count(), 0u);
}

}  // namespace
