// Software rendering of a busy arena frame at phone resolution (1080x1920):
// about 300 shapes, most with a glow, a few labels, through the world layer
// with the image effects off, blurred, or rippling.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <vector>

#include "engine/render/render_device.h"
#include "engine/render/shapes.h"

namespace {

using engine::Color;
using engine::Vec2;
using namespace engine::render;

// Built once before timing starts. The star and octagon are stored around the origin, so one copy
// of each serves every position through a transform.
struct Scene {
  std::vector<Vec2> positions;
  std::vector<Vertex> star;
  std::array<Vec2, 8> octagon;
};

Scene make_scene() {
  Scene s;
  std::uint32_t seed = 12345u;
  // The fixed seed gives the same layout in every run. Unsigned arithmetic wraps modulo 2^32, and
  // the shift keeps the top 24 bits, which a float holds exactly, so results lie in [0, 1).
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  // Positions cover x in [-4.5, 4.5) and y in [-8, 8), the same 9:16 proportions as the 1080x1920
  // target. Braced initialisers run left to right, so x takes the first number of each pair.
  for (int i = 0; i < 100; ++i)
    s.positions.push_back({next() * 9.0f - 4.5f, next() * 16.0f - 8.0f});
  shapes::append_star(s.star, {0, 0}, 0.3f, 0.12f, 5, Color::hex(0xFFD040));
  for (int i = 0; i < 8; ++i)
    s.octagon[static_cast<std::size_t>(i)] = engine::rotate({0.0f, 0.35f}, 22.5f + 45.0f * i);
  return s;
}

// The shapes go between the begin and end of the world layer, which take the same effects; the
// labels and the button follow in screen space, after the layer has ended.
void draw_frame(RenderDevice& d, const Scene& s, const EffectStack& effects, int frame) {
  d.begin_frame(Color::hex(0x0A0E1A));
  d.begin_world_layer(effects);
  d.set_view({{0, 0}, 16.0f});
  d.fill_ring({0, 0}, 4.08f, 4.12f, Color::hex(0x3A4A7A));
  const float spin = static_cast<float>(frame) * 2.0f;
  for (std::size_t i = 0; i < s.positions.size(); ++i) {
    const Vec2 p = s.positions[i];
    // The 100 positions split into 34 bullets, 33 enemies and 33 stars.
    switch (i % 3) {
      case 0:  // bullet: glow and core
        d.glow_circle(p, 0.35f, Color::hex(0xFF6A3A, 0.45f));
        d.fill_circle(p, 0.12f, Color::hex(0xFF6A3A));
        break;
      // The braces confine t to this case; without them the jump to default would cross its
      // initialisation and fail to compile.
      case 1: {  // enemy: glow and turning hull
        d.glow_circle(p, 0.9f, Color::hex(0x40C0FF, 0.25f));
        LocalTransform t(d, Transform2D{p, spin + static_cast<float>(i), {1, 1}});
        d.fill_polygon(s.octagon, Color::hex(0x2060A0));
        break;
      }
      default: {  // pick-up star
        LocalTransform t(d, Transform2D{p, -spin, {1, 1}});
        d.fill_triangles(s.star);
        break;
      }
    }
  }
  d.end_world_layer(effects);
  d.set_screen_space();
  char label[32];
  // The text differs from one frame to the next: frame 125 reads "2.05".
  std::snprintf(label, sizeof label, "%d.%02d", frame / 60, frame % 60);
  d.draw_text(label, {540, 120}, 96, Color::white(), Align::Center, VAlign::Middle,
              FontWeight::Bold);
  d.fill_rounded_rect({340, 1700, 400, 120}, 30, Color::hex(0x203050, 0.9f));
  d.draw_text("PAUSE", {540, 1760}, 56, Color::white(), Align::Center, VAlign::Middle,
              FontWeight::Bold);
  for (int i = 0; i < 6; ++i) {
    d.draw_text("Highscore 12.34", {60, 300.0f + 60.0f * static_cast<float>(i)}, 40,
                Color::hex(0xC0D0FF));
  }
}

void BM_ArenaFrame(benchmark::State& state) {
  auto device = RenderDevice::create_offscreen(1080, 1920);
  if (!device) {
    state.SkipWithError("no offscreen renderer");
    return;
  }
  const Scene scene = make_scene();
  EffectStack effects;
  const int mode = static_cast<int>(state.range(0));
  // Mode 0 leaves both effects off, 1 and 3 blur at strengths 1.0 and 0.6, and 2 ripples.
  effects.blur = {mode == 1 || mode == 3, mode == 3 ? 0.6f : 1.0f};
  effects.ripple = {mode == 2, {0, 0}, 50.0f, 0.2f};
  int frame = 0;
  // Three untimed frames come first, and the timed loop carries on from their frame number.
  for (int i = 0; i < 3; ++i) draw_frame(*device, scene, effects, frame++);  // atlases, targets
  for (auto _ : state) {
    draw_frame(*device, scene, effects, frame++);
    device->read_pixel(0, 0);  // the software renderer draws when its commands are flushed
    device->present();
  }
  // Indexed by mode, not by the order in which the arguments are registered, so a new mode needs
  // an entry at its own index.
  const char* labels[] = {"effects off", "blur 1.0", "ripple 50", "blur 0.6 (the game's menus)"};
  state.SetLabel(labels[mode]);
}

BENCHMARK(BM_ArenaFrame)->Arg(0)->Arg(1)->Arg(3)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
