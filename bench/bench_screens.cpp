// The first frames of every screen a player can open, drawn on the software
// renderer at 1080×1920 as the app wires the scenes (minus the window and the
// sound device): the menu's screens and overlays, then a run's pause, share,
// revive and end screens. Each screen is opened as a player opens it (a tap
// on its control, or the hit that ends a life) and timed frame by frame
// (update and draw): the first frame that shows it, and the worst of its
// first ten. The counters say what that first frame had to build: glyph
// atlas textures, kept text pictures and kept panels.
//
//   bench_screens [--trials N] [--highscores N]
//     --trials: fresh runs of the whole tour (default 3); the table shows the
//     middle run of each screen's figures
//     --highscores: the stored highscore table holds N entries (a table
//     grown for years: it is never trimmed) instead of the six defaults
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_game.h"
#include "bench/support/stored_highscores.h"
#include "engine/core/scene_manager.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/prefs/preferences.h"
#include "engine/render/render_device.h"
#include "engine/render/screen_capture.h"
#include "engine/runtime/engine.h"
#include "engine/scene/scene_renderer.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "game/core/highscore_data.h"
#include "game/core/names.h"
#include "game/scenes/arena_prefabs.h"
#include "game/scenes/scenes.h"

namespace {

bool g_each_frame = false;
std::size_t g_highscores = 0;    // stored entries; 0: the table the game writes itself
const char* g_linger = nullptr;  // a screen kept open a while, for a profiler

using Clock = std::chrono::steady_clock;

double millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

constexpr int kWidth = 1080, kHeight = 1920;
constexpr int kFramesWatched = 10;

struct Opened {
  std::string name;
  double first_ms = 0;  // the frame that first shows the screen
  double worst_ms = 0;  // the worst of the first kFramesWatched
  // What the first frame built, and what the first kFramesWatched did.
  std::size_t atlases = 0, texts = 0, panels = 0;
  std::size_t atlases10 = 0, texts10 = 0, panels10 = 0;
  bool shown = false;
  std::vector<double> frames_ms;  // the first kFramesWatched, in order
};

// The app's scenes on a virtual clock and an offscreen device, prepared as
// the app prepares them, with a player's hands.
class Tour {
 public:
  Tour() {
    device_ = engine::render::RenderDevice::create_offscreen(kWidth, kHeight);
    if (!device_) {
      std::fprintf(stderr, "bench_screens: no offscreen renderer\n");
      std::exit(1);
    }
    renderer_ = std::make_unique<engine::SceneRenderer>(*device_);
    game_ = std::make_unique<bench_support::BenchGame>();
    e_ = &game_->engine();
    e_->scenes().add_preparation(names::scene::kGame, scenes::render_preparation(*device_));
    e_->scenes().add_preparation(names::scene::kMenu, scenes::menu_preparation(*device_));
    // The share's capture, as the app provides it over its device.
    capture_.device = device_.get();
    e_->provide<engine::ScreenCapture>(&capture_);
    e_->ui().set_output_size(device_->output_size());
    e_->on_render = [this] { renderer_->draw(*e_); };
  }

  engine::Engine& engine() { return *e_; }
  engine::Preferences& prefs() { return game_->prefs(); }

  double frame() {
    game_->time().advance(1.0 / 60.0);
    const auto t0 = Clock::now();
    e_->frame();
    return millis(Clock::now() - t0);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  engine::GameObject* find(const char* name) {
    if (auto* o = e_->world().find_by_name(name, false)) return o;
    return e_->world().find_by_name(name, true);
  }
  bool shown(const char* name) {
    const engine::GameObject* o = find(name);
    return o && o->active();
  }

  // A finger's press on the control: down and a frame; the lift is left to
  // `watch`, whose first frame is the one the click happens in.
  bool press(const char* name) {
    engine::GameObject* o = find(name);
    auto* element = o ? o->get<engine::UIElement>() : nullptr;
    if (!element) {
      std::fprintf(stderr, "bench_screens: no control named %s\n", name);
      return false;
    }
    e_->ui().layout(e_->world());
    at_ = e_->ui().pixel_rect(*element).center();
    e_->input().pointer({engine::PointerEvent::Kind::Down, ++pointer_, at_});
    frame();
    e_->input().pointer({engine::PointerEvent::Kind::Up, pointer_, at_});
    return true;
  }
  void tap(const char* name) {
    if (press(name)) frame();
  }

  // Frames until `is_shown` holds (at most ten seconds' worth), then the
  // screen's first frames. A scene becomes current at the end of a frame,
  // so its first frame is the one after (`scene`).
  Opened watch(const char* label, const std::function<bool()>& is_shown, bool scene = false) {
    Opened o;
    o.name = label;
    for (int i = 0; i < 600 && !o.shown; ++i) {
      if (scene && is_shown()) o.shown = true;
      const std::size_t atlases = device_->atlas_textures_made();
      const std::size_t texts = device_->cached_texts();
      const std::size_t panels = device_->cached_panels();
      const double ms = frame();
      if (!o.shown && (scene || !is_shown())) continue;
      o.shown = true;
      o.first_ms = ms;
      o.frames_ms.push_back(ms);
      o.atlases = device_->atlas_textures_made() - atlases;
      o.texts = grown(device_->cached_texts(), texts);
      o.panels = grown(device_->cached_panels(), panels);
      for (int k = 1; k < kFramesWatched; ++k) o.frames_ms.push_back(frame());
      o.worst_ms = *std::max_element(o.frames_ms.begin(), o.frames_ms.end());
      o.atlases10 = device_->atlas_textures_made() - atlases;
      o.texts10 = grown(device_->cached_texts(), texts);
      o.panels10 = grown(device_->cached_panels(), panels);
    }
    if (!o.shown) std::fprintf(stderr, "bench_screens: %s never showed\n", label);
    if (g_linger && o.name == g_linger) frames(1200);
    return o;
  }
  static std::size_t grown(std::size_t now, std::size_t before) {
    return now > before ? now - before : 0;  // a full cache lets old ones go
  }
  Opened open(const char* label, const char* control, const char* screen) {
    if (!press(control)) {
      Opened o;
      o.name = label;
      return o;
    }
    return watch(label, [this, screen] { return shown(screen); });
  }

 private:
  struct DeviceCapture final : engine::ScreenCapture {
    engine::render::RenderDevice* device = nullptr;
    bool capture_png(const std::filesystem::path& file, float scale) override {
      return device->save_png(file, scale);
    }
  };

  std::unique_ptr<engine::render::RenderDevice> device_;
  DeviceCapture capture_;
  std::unique_ptr<engine::SceneRenderer> renderer_;
  std::unique_ptr<bench_support::BenchGame> game_;  // goes before the device
  engine::Engine* e_ = nullptr;
  engine::Vec2 at_{};
  int pointer_ = 100;
};

// One tour: the app's start on its second visit (the rating prompt shows),
// every menu screen, a run and its screens, and the save back to the menu.
std::vector<Opened> tour() {
  std::vector<Opened> out;
  Tour t;
  engine::Engine& e = t.engine();
  const auto in_scene = [&e](int scene) {
    return [&e, scene] { return e.scenes().current() == scene; };
  };
  // The second visit asks for a rating: the prompt shows with the menu.
  t.prefs().set_int(names::pref::kRateCount, 1);
  if (g_highscores > 0)
    t.prefs().set_string(names::pref::kHighscoreTable,
                         bench_support::stored_highscores(g_highscores));
  e.scenes().load(names::scene::kSplash);
  e.scenes().process(e);
  out.push_back(t.watch("rating prompt, with the menu", in_scene(names::scene::kMenu), true));
  t.tap("RateLater");
  t.frames(30);

  out.push_back(t.open("options", "Options", "OptionsPanel"));
  t.tap("OptionsBack");
  t.frames(60);
  out.push_back(t.open("highscores", "Highscores", "HighScore"));
  out.push_back(t.open("highscore reset, confirmation", "Reset", "ResetConfirm"));
  t.tap("ResetNo");
  t.tap("Back");
  t.frames(10);
  out.push_back(t.open("store", "Store", "StoreScreen"));
  t.tap("StoreBack");
  t.frames(10);
  out.push_back(t.open("achievements", "Achievements", "GamesScreen"));
  t.tap("GamesScreenBack");
  t.frames(10);
  out.push_back(t.open("leaderboard", "Leaderboard", "GamesScreen"));
  t.tap("GamesScreenBack");
  t.frames(10);

  // A run: the loading screen, then the game scene.
  out.push_back(t.open("loading screen", "Play", "LoadScreen"));
  out.push_back(t.watch("game scene", in_scene(names::scene::kGame), true));
  t.frames(120);
  out.push_back(t.open("pause menu", "Pause", "PauseBackground"));
  out.push_back(t.open("share confirmation", "PauseShare", "ShareConfirmation"));
  t.tap("ShareOK");
  t.frames(10);
  // The confirmation closes over the pause menu: back to the run.
  if (t.shown("PauseBackground")) t.tap("Resume");
  t.frames(10);

  // The first hit is forgiven; the second, once the turret is back, opens
  // the revive menu.
  const auto shoot_turret = [&e] {
    e.world().instantiate(arena_prefabs::small_enemy_bullet(), {0.0f, 2.0f}, 180.0f);
  };
  shoot_turret();
  for (int i = 0; i < 180 && t.shown("Player"); ++i) t.frame();
  t.frames(270);
  shoot_turret();
  out.push_back(t.watch("revive menu", [&t] { return t.shown("ReviveMenu"); }));
  out.push_back(t.open("name entry", "Skip", "EndPanel"));
  out.push_back(t.open("save without a name", "Save", "NameMessage"));
  if (auto* field = t.find("NameField"))
    if (auto* f = field->get<engine::TextField>()) f->type("Ann");
  if (t.press("Save"))
    out.push_back(t.watch("menu after the save", in_scene(names::scene::kMenu), true));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int trials = 3;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--trials") == 0) trials = std::max(1, std::atoi(argv[i + 1]));

  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--each-frame") == 0) g_each_frame = true;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--linger") == 0) g_linger = argv[i + 1];
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--highscores") == 0)
      g_highscores = static_cast<std::size_t>(std::max(0, std::atoi(argv[i + 1])));
  std::vector<std::vector<Opened>> runs;
  for (int i = 0; i < trials; ++i) runs.push_back(tour());
  std::printf("The first frames of each screen at %dx%d, software renderer, middle of %d runs:\n\n",
              kWidth, kHeight, trials);
  std::printf("| %-32s | %8s | %11s | %7s | %7s | %7s |\n", "screen", "first ms", "worst of 10",
              "atlases", "texts", "panels");
  std::printf("|%s|----------|-------------|---------|---------|---------|\n",
              "----------------------------------");
  const char* worst_name = "none";
  double worst = 0;
  bool all_shown = true;
  for (std::size_t s = 0; s < runs.front().size(); ++s) {
    std::vector<double> first, worst10;
    for (const auto& run : runs) {
      if (s >= run.size()) continue;
      first.push_back(run[s].first_ms);
      worst10.push_back(run[s].worst_ms);
      all_shown = all_shown && run[s].shown;
    }
    std::sort(first.begin(), first.end());
    std::sort(worst10.begin(), worst10.end());
    const Opened& o = runs.front()[s];
    const double f = first[first.size() / 2], w = worst10[worst10.size() / 2];
    std::printf("| %-32s | %8.2f | %11.2f | %3zu/%-3zu | %3zu/%-3zu | %3zu/%-3zu |\n",
                o.name.c_str(), f, w, o.atlases, o.atlases10, o.texts, o.texts10, o.panels,
                o.panels10);
    if (g_each_frame) {
      std::printf("|   each frame:");
      for (double ms : o.frames_ms) std::printf(" %.1f", ms);
      std::printf("\n");
    }
    if (f > worst) worst = f, worst_name = runs.front()[s].name.c_str();
  }
  std::printf(
      "\nThe counters are the first run's: what the screen's first frame built, and its first "
      "ten (glyph atlas textures made, text pictures and panel textures kept).\n");
  if (!all_shown) std::printf("\nA screen never showed (so no aim is checked).\n");
  if (!all_shown) return 1;
  if (g_highscores > 0) {
    // The highscore screen's own line, for a table this size.
    for (std::size_t s = 0; s < runs.front().size(); ++s) {
      if (runs.front()[s].name != "highscores") continue;
      std::vector<double> first;
      for (const auto& run : runs)
        if (s < run.size()) first.push_back(run[s].first_ms);
      std::sort(first.begin(), first.end());
      std::printf(
          "\naim: the highscore table's first frame, %zu entries stored, at %dx%d, software | <= "
          "16 ms | %.2f ms | %s\n",
          g_highscores, kWidth, kHeight, first[first.size() / 2],
          first[first.size() / 2] <= 16.0 ? "met" : "missed");
    }
    return 0;
  }
  std::printf(
      "\naim: the first frame of every screen at %dx%d, software | <= 16 ms | worst: %s %.2f ms "
      "| %s\n",
      kWidth, kHeight, worst_name, worst, worst <= 16.0 ? "met" : "missed");
  return 0;
}
