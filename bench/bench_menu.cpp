// The splash and the menu with their particle webs, drawn every frame on the
// software renderer at 1080×1920 as the app wires them (minus the window and
// the sound device): the whole frame (update, the plexus, drawing) and the
// plexus's own frame work, per frame.
//
//   bench_menu [--seconds S] [--hide NAME]... [--straight-ui]
//     S: menu seconds to time (default 30); NAME: an object of the menu
//     hidden in every run, to see what a part costs; --straight-ui: the
//     texts, panels, art and backdrop drawn straight, not from kept pictures
//     (for comparisons)
//
// The menu is timed twice, with its web and with the web hidden, so the
// difference is what the web costs.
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
#include "engine/core/world.h"
#include "engine/render/render_device.h"
#include "engine/runtime/engine.h"
#include "engine/scene/scene_renderer.h"
#include "engine/ui/ui_system.h"
#include "game/core/names.h"
#include "game/effects/particle_plexus.h"
#include "game/scenes/scenes.h"

namespace {

bool g_straight_ui = false;

using Clock = std::chrono::steady_clock;

double millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Stats {
  std::size_t count = 0;
  double p50 = 0, p99 = 0, max = 0, mean = 0;
};

Stats stats(std::vector<double> v) {
  Stats s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.count = v.size();
  s.p50 = v[v.size() / 2];
  s.p99 = v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * 0.99))];
  s.max = v.back();
  for (double x : v) s.mean += x;
  s.mean /= static_cast<double>(v.size());
  return s;
}

struct Timed {
  std::vector<double> frame_ms, draw_ms;
  double lines = 0, particles = 0;  // means over the frames
};

// Runs `frames` frames of the scene already loaded, timing each.
class MenuRun {
 public:
  MenuRun(int width, int height) {
    device_ = engine::render::RenderDevice::create_offscreen(width, height);
    if (!device_) {
      std::fprintf(stderr, "bench_menu: no offscreen renderer\n");
      std::exit(1);
    }
    device_->set_kept_pictures(!g_straight_ui);
    renderer_ = std::make_unique<engine::SceneRenderer>(*device_);
    game_ = std::make_unique<bench_support::BenchGame>();
    e_ = &game_->engine();
    // As the app does: the splash builds the menu's atlases ahead.
    e_->scenes().add_preparation(names::scene::kMenu, scenes::menu_preparation(*device_));
    e_->ui().set_output_size(device_->output_size());
    e_->on_render = [this] {
      const auto t0 = Clock::now();
      renderer_->draw(*e_);
      draw_ms_ = millis(Clock::now() - t0);
    };
  }

  void load(int scene) {
    e_->scenes().load(scene);
    e_->scenes().process(*e_);
  }
  // The same scene without an object (its web, for what the web costs).
  void hide(const char* name) {
    if (auto* o = e_->world().find_by_name(name)) o->set_active(false);
  }

  Timed run(int frames, bool keep) {
    Timed t;
    for (int i = 0; i < frames; ++i) {
      game_->time().advance(1.0 / 60.0);
      const auto t0 = Clock::now();
      e_->frame();
      const double ms = millis(Clock::now() - t0);
      if (!keep) continue;
      t.frame_ms.push_back(ms);
      t.draw_ms.push_back(draw_ms_);
      if (auto* p = e_->world().find_component<ParticlePlexus>()) {
        int lines = 0;
        for (const auto& l : p->lineRenderers)
          if (l && l->enabled && l->object().active()) ++lines;
        t.lines += lines;
        if (p->particleSystem) t.particles += p->particleSystem->particle_count();
      }
    }
    if (!t.frame_ms.empty()) {
      t.lines /= static_cast<double>(t.frame_ms.size());
      t.particles /= static_cast<double>(t.frame_ms.size());
    }
    return t;
  }

 private:
  std::unique_ptr<engine::render::RenderDevice> device_;
  std::unique_ptr<engine::SceneRenderer> renderer_;
  std::unique_ptr<bench_support::BenchGame> game_;  // goes before the device
  engine::Engine* e_ = nullptr;
  double draw_ms_ = 0;
};

void row(const char* what, const Stats& s) {
  std::printf("| %-38s | %6zu | %6.2f | %6.2f | %6.2f | %6.2f |\n", what, s.count, s.p50, s.p99,
              s.mean, s.max);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 30;
  std::vector<const char*> hidden;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1.0, std::atof(argv[i + 1]));
    if (std::strcmp(argv[i], "--hide") == 0) hidden.push_back(argv[i + 1]);
  }
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--straight-ui") == 0) g_straight_ui = true;
  constexpr int kWidth = 1080, kHeight = 1920;

  // The splash: its 3.5 s less the first frames, which build the atlases.
  Timed splash;
  {
    MenuRun run(kWidth, kHeight);
    run.load(names::scene::kSplash);
    for (const char* name : hidden) run.hide(name);
    run.run(10, false);
    splash = run.run(190, true);
  }
  // The menu straight away, as after the splash; the first 60 frames warm
  // the glyph atlases and the glows.
  Timed menu;
  {
    MenuRun run(kWidth, kHeight);
    run.load(names::scene::kMenu);
    for (const char* name : hidden) run.hide(name);
    run.run(60, false);
    menu = run.run(static_cast<int>(seconds * 60.0), true);
  }
  Timed bare;
  {
    MenuRun run(kWidth, kHeight);
    run.load(names::scene::kMenu);
    run.hide("Web");
    for (const char* name : hidden) run.hide(name);
    run.run(60, false);
    bare = run.run(static_cast<int>(seconds * 60.0), true);
  }

  std::printf("ms per frame at %dx%d, software renderer, every frame drawn:\n\n", kWidth, kHeight);
  std::printf("| %-38s | %6s | %6s | %6s | %6s | %6s |\n", "ms per frame", "frames", "p50", "p99",
              "mean", "max");
  std::printf("|%s|--------|--------|--------|--------|--------|\n",
              "----------------------------------------");
  row("splash, whole frame", stats(splash.frame_ms));
  row("splash, drawing", stats(splash.draw_ms));
  row("menu, whole frame", stats(menu.frame_ms));
  row("menu, drawing", stats(menu.draw_ms));
  row("menu without its web, whole frame", stats(bare.frame_ms));
  std::printf(
      "\nThe webs: %.0f live particles and %.0f lines a frame on the splash, %.0f and "
      "%.0f on the menu.\n",
      splash.particles, splash.lines, menu.particles, menu.lines);
  const Stats m = stats(menu.frame_ms);
  if (g_straight_ui) std::printf("\nThe interface drawn straight (so no aim is checked).\n");
  if (!hidden.empty()) {
    std::printf("\nHidden in every run:");
    for (const char* name : hidden) std::printf(" %s", name);
    std::printf(" (so no aim is checked).\n");
  }
  if (!hidden.empty() || g_straight_ui) return 0;
  std::printf(
      "\naim: the menu with its web at %dx%d, software | p99 <= 6 ms | p50 %.2f ms, p99 "
      "%.2f ms, max %.2f ms | %s\n",
      kWidth, kHeight, m.p50, m.p99, m.max, m.p99 <= 6.0 ? "met" : "missed");
  return 0;
}
