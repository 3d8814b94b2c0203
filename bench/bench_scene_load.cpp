// The game scene's first frame after a load from the menu, drawn on the
// software renderer: with the load's preparation (glyph atlases and glow
// built beforehand, one step per frame, as the app registers them) and
// without it (everything built on the spot by that first frame). Each trial
// starts from a fresh device, as a player's first run does.
//
//   bench_scene_load [--trials N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/support/bench_game.h"
#include "engine/core/scene_manager.h"
#include "engine/render/render_device.h"
#include "engine/runtime/engine.h"
#include "engine/scene/scene_renderer.h"
#include "engine/ui/ui_system.h"
#include "game/core/names.h"
#include "game/scenes/scenes.h"

namespace {

using Clock = std::chrono::steady_clock;

double millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Trial {
  double menu_first_ms = 0;        // the menu's own first frame, after the start
  double first_frame_ms = 0;       // the game scene's first frame (update and draw)
  double later_frame_ms = 0;       // its tenth, for what a frame costs once warm
  double worst_prep_frame_ms = 0;  // the slowest menu frame while preparing
  double worst_splash_ms = 0;  // the slowest splash frame after its first (it prepares the menu)
  int prep_frames = 0;
};

// The menu, then a load of the game scene, as the app wires them minus the
// window and the sound device.
Trial run(int width, int height, bool prepared) {
  auto device = engine::render::RenderDevice::create_offscreen(width, height);
  if (!device) {
    std::fprintf(stderr, "bench_scene_load: no offscreen renderer\n");
    std::exit(1);
  }
  engine::SceneRenderer renderer(*device);
  auto game = std::make_unique<bench_support::BenchGame>();
  engine::Engine* e = &game->engine();
  engine::VirtualTimeSource& time = game->time();
  if (prepared) {
    e->scenes().add_preparation(names::scene::kGame, scenes::render_preparation(*device));
    // The menu's, which the splash works through before the menu loads.
    e->scenes().add_preparation(names::scene::kMenu, scenes::menu_preparation(*device));
  }
  e->ui().set_output_size(device->output_size());
  e->on_render = [&] { renderer.draw(*e); };
  auto frame = [&] {
    time.advance(1.0 / 60.0);
    const auto t0 = Clock::now();
    e->frame();
    return millis(Clock::now() - t0);
  };

  Trial t;
  if (prepared) {
    // As the app starts: the splash, which works through the menu's
    // preparation and then loads the menu at the end of one of its frames.
    e->scenes().load(names::scene::kSplash);
    e->scenes().process(*e);
    // Its first frame is the app's first, which builds the splash's own
    // atlases; the menu's preparation runs in the frames after it.
    for (int i = 0; i < 600 && e->scenes().current() != names::scene::kMenu; ++i) {
      const double ms = frame();
      if (i > 0) t.worst_splash_ms = std::max(t.worst_splash_ms, ms);
    }
  } else {
    e->scenes().load(names::scene::kMenu);
    e->scenes().process(*e);
  }
  t.menu_first_ms = frame();
  for (int i = 0; i < 30; ++i) frame();  // the menu's own atlases are built

  auto load = e->scenes().load_async(names::scene::kGame);
  while (!load->done) {
    t.worst_prep_frame_ms = std::max(t.worst_prep_frame_ms, frame());
    ++t.prep_frames;
  }
  t.first_frame_ms = frame();
  for (int i = 0; i < 8; ++i) frame();
  t.later_frame_ms = frame();
  game.reset();  // before the device its scenes drew on
  return t;
}

void report(int width, int height, bool prepared, int trials) {
  std::vector<double> first, worst, later, menu, splash;
  int frames = 0;
  for (int i = 0; i < trials; ++i) {
    const Trial t = run(width, height, prepared);
    first.push_back(t.first_frame_ms);
    worst.push_back(t.worst_prep_frame_ms);
    later.push_back(t.later_frame_ms);
    menu.push_back(t.menu_first_ms);
    splash.push_back(t.worst_splash_ms);
    frames = t.prep_frames;
  }
  std::sort(first.begin(), first.end());
  std::sort(worst.begin(), worst.end());
  std::sort(later.begin(), later.end());
  std::sort(menu.begin(), menu.end());
  std::sort(splash.begin(), splash.end());
  std::printf(
      "%4dx%-4d %-10s first game frame p50 %7.2f ms (min %7.2f, max %7.2f); "
      "tenth %6.2f ms; slowest loading frame p50 %6.2f ms over %d frames; "
      "the menu's first frame p50 %6.2f ms",
      width, height, prepared ? "prepared" : "on the spot", first[first.size() / 2], first.front(),
      first.back(), later[later.size() / 2], worst[worst.size() / 2], frames,
      menu[menu.size() / 2]);
  if (prepared)
    std::printf("; slowest splash frame after its first p50 %6.2f ms", splash[splash.size() / 2]);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  int trials = 5;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--trials") == 0) trials = std::max(1, std::atoi(argv[i + 1]));
  for (const auto& [w, h] : {std::pair{540, 960}, std::pair{1280, 720}, std::pair{1080, 1920}}) {
    report(w, h, false, trials);
    report(w, h, true, trials);
  }
  return 0;
}
