// Whole runs of the real game scene on a virtual clock, timed frame by frame:
//   run      the turret fires and turns until level time 300 s (invulnerable,
//            so the run never stops), power-ups spent on the way;
//   stress   the same, with the arena held at 200 enemies and 1,000 bullets
//            (whatever dies is replaced before the next frame);
//   allocs   heap allocations per frame once warm: the score label changes
//            every step, and nothing else should need the heap;
//   draw     one frame of the run drawn again and again with parts of the
//            scene hidden, to see where the drawing time goes.
// Simulation (everything Engine::frame does but draw) and software drawing at
// 1080x1920 are timed apart. A frame runs zero or one 0.02 s fixed step at 60
// frames per second; "step frames" are those that ran one, "idle frames" those
// that ran none, so their difference is what a fixed step costs.
//
//   bench_run [run|stress|allocs|draw|all] [--no-draw] [--draw-every N]
//             [--seconds S] [--games-store file|memory] [--discrete-shots]
//             [--no-continuous] [--box2d-profile] [--screenshot FILE]
//
// --draw-every N draws one frame in N (drawing changes nothing the simulation
// sees, so this only thins the drawing sample and shortens the run).
// --games-store memory keeps the games service's achievements in an in-memory
// SQLite database instead of a file, to tell its disk writes from the rest.
// --discrete-shots (stress) injects the shots without Box2D's continuous
// collision, to tell its share of the physics step; --no-continuous turns
// Box2D's time-of-impact pass off for the whole world (b2World::
// SetContinuousPhysics), to tell what that pass costs in all.
// --box2d-profile turns Box2D's profiling timers on (the game runs with them
// reading no clock, engine/physics/physics.cpp): the "Box2D step" rows are
// its own timer around b2World::Step, and the simulation rows against a run
// without say what the timers cost.
// --screenshot FILE draws the state at the end once more and writes it as a
// PNG (to look at the crowded arena the figures are for).
//
// Prints a table; scripts/bench.sh runs each scenario in its own process so
// the peak resident memory is the scenario's own.
#include <box2d/box2d.h>
#include <execinfo.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "bench/support/bench_game.h"
#include "engine/core/scene_manager.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/render/render_device.h"
#include "engine/runtime/engine.h"
#include "engine/scene/components.h"
#include "engine/scene/scene_renderer.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "game/arena/enemy.h"
#include "game/core/names.h"
#include "game/core/player_spawner.h"
#include "game/scenes/arena_crowd.h"
#include "game/scenes/scenes.h"
#include "tests/support/alloc_counter.h"

// ---- every C++ heap allocation of the process is counted -----------------------
// (tests/support/alloc_counter; SDL and the other C libraries allocate with
// malloc, which it does not see.)

namespace {
// Call stacks still to print (KORVAN_TRACE_ALLOCS=N, allocs scenario only),
// to find what allocates; resolve them with addr2line -C -f -e bench_run.
std::atomic<int> g_trace_left{0};

void trace_allocation() {
  if (g_trace_left.load(std::memory_order_relaxed) <= 0) return;
  if (g_trace_left.fetch_sub(1) > 0) {
    void* frames[24];
    const int n = backtrace(frames, 24);
    static const char kMark[] = "---- allocation\n";
    [[maybe_unused]] const auto w = write(STDERR_FILENO, kMark, sizeof kMark - 1);
    backtrace_symbols_fd(frames, n, STDERR_FILENO);
  }
}
}  // namespace

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

struct Summary {
  std::size_t count = 0;
  double p50 = 0, p99 = 0, mean = 0, max = 0;
};

Summary summarise(std::vector<double> v) {
  Summary s;
  s.count = v.size();
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  auto at = [&](double q) {
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
  };
  s.p50 = at(0.50);
  s.p99 = at(0.99);
  s.max = v.back();
  double sum = 0;
  for (double x : v) sum += x;
  s.mean = sum / static_cast<double>(v.size());
  return s;
}

void print_row(const char* what, const Summary& s) {
  std::printf("| %-34s | %7zu | %9.1f | %9.1f | %9.1f | %9.1f |\n", what, s.count, s.p50, s.p99,
              s.mean, s.max);
}

void print_header() {
  std::printf("| %-34s | %7s | %9s | %9s | %9s | %9s |\n", "us per frame", "frames", "p50", "p99",
              "mean", "max");
  std::printf("|%s|---------|-----------|-----------|-----------|-----------|\n",
              std::string(36, '-').c_str());
}

// The game scene as the app wires it, minus the window and the sound device.
class GameRun {
 public:
  explicit GameRun(bool draw, int draw_every = 1, bool games_in_memory = false)
      : draw_(draw),
        draw_every_(draw_every < 1 ? 1 : draw_every),
        game_(bench_support::BenchGameOptions{!games_in_memory, true}),
        engine_(&game_.engine()) {
    engine::Engine& e = *engine_;
    device_ = engine::render::RenderDevice::create_offscreen(1080, 1920);
    if (!device_) {
      std::fprintf(stderr, "bench_run: no offscreen renderer\n");
      std::exit(1);
    }
    renderer_ = std::make_unique<engine::SceneRenderer>(*device_);
    e.ui().set_output_size(device_->output_size());
    e.on_render = [this] {
      if (!draw_ || frames_++ % draw_every_ != 0) return;
      const auto t0 = Clock::now();
      renderer_->draw(*engine_);
      draw_time_ += Clock::now() - t0;
      auto* ripple = engine_->world().find_component<engine::RippleEffect>();
      rippled_ =
          ripple && ripple->material.get_float("_Amount") >= engine::render::kRippleMinAmount;
    };

    // What the game builds while the menu still shows (glyph atlases, the
    // glow), so the first frame costs what a player's does.
    if (draw_) {
      for (const engine::PreparationStep& step : scenes::render_preparation(*device_)) {
        if (step.worker) step.worker();
        if (step.main) step.main(e);
      }
    }
    e.scenes().load(names::scene::kGame);
    e.scenes().process(e);
  }

  engine::Engine& engine() { return *engine_; }
  float level_time() const { return engine_->clock().level_time(); }

  engine::GameObject& named(const char* name) {
    engine::GameObject* o = engine_->world().find_by_name(name, true);
    if (!o) {
      std::fprintf(stderr, "bench_run: the scene has no object named %s\n", name);
      std::exit(1);
    }
    return *o;
  }
  engine::Button& button(const char* name) { return *named(name).get<engine::Button>(); }

  struct FrameTimes {
    double sim_us;
    double draw_us;  // 0 when the frame was not drawn
    std::uint64_t steps;
    // Box2D's own timers for the frame's last step, and its contact count.
    float box2d_step_us, box2d_toi_us;
    int contacts;
    int kills;     // the player's kills counted in the frame
    bool rippled;  // a ripple showed in the frame's drawing
  };

  // The current state drawn once more, outside the frame loop.
  double draw_now() {
    const auto t0 = Clock::now();
    (caches_ ? renderer_ : plain_renderer_)->draw(*engine_);
    return micros(Clock::now() - t0);
  }
  // Off: drawn by the GPU backend over SDL's software renderer with every
  // cache off, the way the renderer drew before them, for a comparison.
  void set_caches(bool on) {
    caches_ = on;
    if (on || plain_device_) return;
    plain_device_ =
        engine::render::RenderDevice::create_offscreen(1080, 1920, engine::render::Backend::Gpu);
    if (!plain_device_) {
      std::fprintf(stderr, "bench_run: no offscreen renderer\n");
      std::exit(1);
    }
    engine::render::RenderDevice& d = *plain_device_;
    d.set_kept_pictures(false);
    plain_renderer_ = std::make_unique<engine::SceneRenderer>(d);
  }
  bool save_png(const std::string& file) {
    renderer_->draw(*engine_);
    return device_->save_png(file);
  }

  FrameTimes frame() {
    if (!spawner_) spawner_ = engine_->world().find_component<PlayerSpawner>(true);
    const std::int32_t kills_before = spawner_ ? spawner_->k1 : 0;
    draw_time_ = {};
    rippled_ = false;
    const std::uint64_t steps_before = engine_->fixed_steps_run();
    game_.time().advance(1.0 / 60.0);
    const auto t0 = Clock::now();
    engine_->frame();
    const auto total = Clock::now() - t0;
    const std::uint64_t steps = engine_->fixed_steps_run() - steps_before;
    const b2Profile& profile = engine_->physics().b2().GetProfile();
    const b2World& box2d = engine_->physics().b2();
    return {micros(total - draw_time_),
            micros(draw_time_),
            steps,
            steps ? profile.step * 1000.0f : 0.0f,
            steps ? profile.solveTOI * 1000.0f : 0.0f,
            box2d.GetContactCount(),
            spawner_ ? static_cast<int>(spawner_->k1 - kills_before) : 0,
            rippled_};
  }

 private:
  bool draw_;
  int draw_every_;
  long frames_ = 0;
  std::unique_ptr<engine::render::RenderDevice> device_;
  std::unique_ptr<engine::SceneRenderer> renderer_;
  bool caches_ = true;
  std::unique_ptr<engine::render::RenderDevice> plain_device_;
  std::unique_ptr<engine::SceneRenderer> plain_renderer_;
  bench_support::BenchGame game_;  // goes before the device its scenes draw on
  engine::Engine* engine_;
  Clock::duration draw_time_{};
  bool rippled_ = false;
  PlayerSpawner* spawner_ = nullptr;
};

// A player who never lets go: fires ten times a second, turns one way for
// five seconds and then the other, and spends both power-ups early on.
class Player {
 public:
  explicit Player(GameRun& run)
      : fire_(run.button("Fire")),
        left_(run.button("TurnLeft")),
        right_(run.button("TurnRight")),
        slow_(run.button("SlowMotion")),
        twice_(run.button("DoubleShoot")) {
    right_.pointer_down();
  }

  // Before frame `n`.
  void act(long n) {
    if (n % 6 == 0) fire_.pointer_down();
    if (n % 6 == 1) fire_.pointer_up(true);
    if (n % 600 == 300) {
      const bool was_right = right_.pressed();
      (was_right ? right_ : left_).pointer_up(false);
      (was_right ? left_ : right_).pointer_down();
    }
    if (n == 30 * 60) tap(slow_);
    if (n == 60 * 60) tap(twice_);
  }

 private:
  static void tap(engine::Button& b) {
    b.pointer_down();
    b.pointer_up(true);
  }
  engine::Button& fire_;
  engine::Button& left_;
  engine::Button& right_;
  engine::Button& slow_;
  engine::Button& twice_;
};

struct Options {
  std::string scenario = "all";
  bool draw = true;
  int draw_every = 1;
  bool games_in_memory = false;
  bool continuous = true;        // the injected shots keep Box2D's continuous collision
  bool world_continuous = true;  // Box2D's time-of-impact pass runs at all
  bool box2d_profile = false;    // Box2D's own timers read the clock
  double seconds = -1;           // level time to run to; <0: the scenario's own
  std::string screenshot;        // the last state drawn once more, as a PNG
};

// What the drawn frames came to, for the aims.
struct DrawingSummary {
  Summary all, first, rippled;
};

DrawingSummary report(const char* title, const std::vector<GameRun::FrameTimes>& frames,
                      bool draw) {
  std::vector<double> sim, sim_step, sim_idle, drawing, with_kills, without_kills;
  std::vector<double> drawing_rippled, drawing_first, drawing_later;
  for (const auto& f : frames) {
    sim.push_back(f.sim_us);
    (f.steps ? sim_step : sim_idle).push_back(f.sim_us);
    if (f.steps) (f.kills ? with_kills : without_kills).push_back(f.sim_us);
    if (draw && f.draw_us > 0) {
      (drawing_first.empty() ? drawing_first : drawing_later).push_back(f.draw_us);
      drawing.push_back(f.draw_us);
      if (f.rippled) drawing_rippled.push_back(f.draw_us);
    }
  }
  std::vector<double> box2d_step, box2d_toi;
  double contacts = 0;
  for (const auto& f : frames) {
    if (!f.steps) continue;
    box2d_step.push_back(f.box2d_step_us);
    box2d_toi.push_back(f.box2d_toi_us);
    contacts += f.contacts;
  }
  std::printf("\n%s\n\n", title);
  print_header();
  print_row("simulation, every frame", summarise(sim));
  print_row("simulation, step frames", summarise(sim_step));
  print_row("simulation, idle frames", summarise(sim_idle));
  print_row("  step frames with a kill", summarise(with_kills));
  print_row("  step frames without", summarise(without_kills));
  // Box2D's own timers read no clock unless asked to.
  if (engine::PhysicsWorld::profiling()) {
    print_row("  Box2D step (its own timer)", summarise(box2d_step));
    print_row("  of which SolveTOI", summarise(box2d_toi));
  }
  if (draw) {
    print_row("drawing 1080x1920 (software)", summarise(drawing));
    print_row("  the first frame", summarise(drawing_first));
    print_row("  every later frame", summarise(drawing_later));
    print_row("  frames with a ripple", summarise(drawing_rippled));
  }
  std::printf("\n- Box2D contacts (pairs whose boxes overlap) per step: mean %.0f\n",
              box2d_step.empty() ? 0.0 : contacts / static_cast<double>(box2d_step.size()));
  return {summarise(drawing), summarise(drawing_first), summarise(drawing_rippled)};
}

const char* verdict(bool met) {
  return met ? "met" : "missed";
}

// The drawing aims of a whole run, as `aim:` lines for the page's table
// (milliseconds; the frames were timed in microseconds).
void print_drawing_aims(const char* what, const DrawingSummary& d, bool stress) {
  if (!d.all.count) return;
  const double p50 = d.all.p50 / 1000.0, p99 = d.all.p99 / 1000.0, max = d.all.max / 1000.0;
  const double rippled = d.rippled.max / 1000.0;
  if (stress) {
    std::printf(
        "aim: %s at 1080x1920, software, every drawn frame | <= 16 ms | p50 %.2f ms, p99 %.2f ms, "
        "max %.2f ms (with a ripple %.2f ms) | %s\n",
        what, p50, p99, max, rippled, verdict(max <= 16.0));
  } else {
    std::printf(
        "aim: %s at 1080x1920, software | p99 <= 6 ms, max <= 8 ms | p50 %.2f ms, p99 %.2f ms, max "
        "%.2f ms (with a ripple %.2f ms) | %s\n",
        what, p50, p99, max, rippled, verdict(p99 <= 6.0 && max <= 8.0));
  }
  const double first = d.first.max / 1000.0;
  std::printf("aim: %s, the first drawn frame | <= 16 ms | %.2f ms | %s\n", what, first,
              verdict(first <= 16.0));
}

// The live counts after a frame, for the timeline.
struct Census {
  float level_time;
  std::size_t enemies, bullets;
};

// How the cost follows the tightening schedule: the run cut into ten spans
// of level time.
void timeline(const std::vector<GameRun::FrameTimes>& frames, const std::vector<Census>& census,
              double until, bool draw) {
  std::printf("\n| %-15s | %6s | %8s | %8s | %9s | %9s | %7s | %7s |\n", "level time (s)", "frames",
              "sim p50", "sim p99", "draw p50", "draw p99", "enemies", "bullets");
  std::printf(
      "|-----------------|--------|----------|----------|-----------|-----------|---------|--------"
      "-|\n");
  const double span = until / 10.0;
  std::size_t i = 0;
  for (int k = 0; k < 10; ++k) {
    const double end = span * (k + 1);
    std::vector<double> sim, drawing;
    double enemies = 0, bullets = 0;
    for (; i < frames.size() && (census[i].level_time < end || k == 9); ++i) {
      sim.push_back(frames[i].sim_us);
      if (draw && frames[i].draw_us > 0) drawing.push_back(frames[i].draw_us);
      enemies += static_cast<double>(census[i].enemies);
      bullets += static_cast<double>(census[i].bullets);
    }
    const Summary s = summarise(sim), d = summarise(drawing);
    const double count = sim.empty() ? 1.0 : static_cast<double>(sim.size());
    char when[32];
    std::snprintf(when, sizeof when, "%.0f-%.0f", span * k, end);
    char draw_p50[16] = "-", draw_p99[16] = "-";
    if (d.count) {
      std::snprintf(draw_p50, sizeof draw_p50, "%.1f", d.p50);
      std::snprintf(draw_p99, sizeof draw_p99, "%.1f", d.p99);
    }
    std::printf("| %-15s | %6zu | %8.1f | %8.1f | %9s | %9s | %7.1f | %7.1f |\n", when, s.count,
                s.p50, s.p99, draw_p50, draw_p99, enemies / count, bullets / count);
  }
}

int run_scenario(const Options& opt, bool stress) {
  const double until = opt.seconds > 0 ? opt.seconds : (stress ? 60.0 : 300.0);
  GameRun run(opt.draw, opt.draw_every, opt.games_in_memory);
  if (!opt.world_continuous) run.engine().physics().b2().SetContinuousPhysics(false);
  Player player(run);
  std::unique_ptr<ArenaCrowd> crowd;
  if (stress)
    crowd = std::make_unique<ArenaCrowd>(run.engine().world(), ArenaCrowd::kEnemies,
                                         ArenaCrowd::kBullets, opt.continuous);

  std::vector<GameRun::FrameTimes> frames;
  frames.reserve(static_cast<std::size_t>(until * 60.0 / 0.4) + 64);
  std::vector<Census> census;
  census.reserve(frames.capacity());
  std::size_t most_enemies = 0, most_bullets = 0, most_objects = 0, added = 0;
  double enemy_sum = 0, bullet_sum = 0;
  std::vector<double> inject_us;
  const auto wall0 = Clock::now();
  long n = 0;
  for (; run.level_time() < until; ++n) {
    player.act(n);
    if (crowd) {
      const auto t0 = Clock::now();
      added += crowd->top_up();
      inject_us.push_back(micros(Clock::now() - t0));
    }
    frames.push_back(run.frame());
    engine::World& w = run.engine().world();
    const std::size_t enemies =
        w.count_with_tag(names::tag::kEnemy) + w.count_with_tag(names::tag::kEnemyLarge);
    const std::size_t bullets = w.count_with_tag(names::tag::kBullet) +
                                w.count_with_tag(names::tag::kBulletEnemy) +
                                w.count_with_tag(names::tag::kBulletEnemyLarge);
    most_enemies = std::max(most_enemies, enemies);
    most_bullets = std::max(most_bullets, bullets);
    most_objects = std::max(most_objects, w.object_count());
    enemy_sum += static_cast<double>(enemies);
    bullet_sum += static_cast<double>(bullets);
    census.push_back({run.level_time(), enemies, bullets});
  }
  const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
  if (!opt.screenshot.empty() && opt.draw && !run.save_png(opt.screenshot))
    std::fprintf(stderr, "bench_run: could not write %s\n", opt.screenshot.c_str());

  char title[256];
  char drawn[64] = "not drawn";
  if (opt.draw && opt.draw_every > 1)
    std::snprintf(drawn, sizeof drawn, "one frame in %d drawn", opt.draw_every);
  else if (opt.draw)
    std::snprintf(drawn, sizeof drawn, "every frame drawn");
  std::snprintf(
      title, sizeof title, "%s: level time %.0f s, %ld frames at 60 fps, %s, games store %s",
      stress
          ? (!opt.world_continuous
                 ? "stress (200 enemies, 1,000 bullets held, no time-of-impact pass)"
             : opt.continuous ? "stress (200 enemies, 1,000 bullets held)"
                              : "stress (200 enemies, 1,000 bullets held, injected shots discrete)")
          : "run (fire and turn)",
      until, n, drawn, opt.games_in_memory ? "in memory" : "on file");
  const DrawingSummary drawing = report(title, frames, opt.draw);
  timeline(frames, census, until, opt.draw);
  std::printf("\n");
  std::printf(
      "- live after a frame: enemies mean %.0f / most %zu, bullets mean %.0f / most %zu, objects "
      "most %zu\n",
      enemy_sum / static_cast<double>(n), most_enemies, bullet_sum / static_cast<double>(n),
      most_bullets, most_objects);
  if (crowd) {
    const Summary s = summarise(inject_us);
    std::printf(
        "- replaced per frame: %.1f objects (injection, not counted above: p50 %.1f us, p99 %.1f "
        "us)\n",
        static_cast<double>(added) / static_cast<double>(n), s.p50, s.p99);
  }
  std::printf("- wall time %.2f s for %.0f s of level time\n", wall, until);

  // What one kill costs the frame it happens in: the games service's four
  // achievement increments, each written to its store at once.
  std::vector<double> kill_us;
  engine::GameObject* ps = run.engine().world().find_with_tag(names::tag::kRunController);
  for (int i = 0; i < 200; ++i) {
    const auto t0 = Clock::now();
    enemy_death::count_kill(run.engine(), ps);
    kill_us.push_back(micros(Clock::now() - t0));
  }
  const Summary kill = summarise(kill_us);
  std::printf(
      "- a kill's bookkeeping (enemy_death::count_kill), 200 calls: p50 %.1f us, p99 %.1f us, max "
      "%.1f us\n",
      kill.p50, kill.p99, kill.max);
  const double rss_kib = static_cast<double>(peak_rss_kib());
  std::printf("- peak resident memory %.1f MiB\n", rss_kib / 1024.0);
  // The crowd's simulation as the game runs it (not drawn, the games store
  // on file, Box2D as shipped): one aim line, from this variant alone.
  if (stress && !opt.draw && !opt.games_in_memory && opt.continuous && opt.world_continuous &&
      !opt.box2d_profile) {
    std::vector<double> every, steps;
    for (const auto& f : frames) {
      every.push_back(f.sim_us);
      if (f.steps) steps.push_back(f.sim_us);
    }
    const double p99 = summarise(every).p99 / 1000.0, step_p99 = summarise(steps).p99 / 1000.0;
    std::printf(
        "\naim: the crowded arena's simulation (%.0f s of level time, games store on file) | p99 "
        "<= 0.75 ms | p99 %.3f ms (frames with a fixed step %.3f ms) | %s\n",
        until, p99, step_p99, verdict(step_p99 <= 0.75));
  }
  if (opt.draw) {
    char what[96];
    std::snprintf(what, sizeof what, "%s (%.0f s of level time%s)",
                  stress ? "the crowded arena" : "the drawn run", until,
                  opt.draw_every <= 1 ? ", every frame drawn" : "");
    std::printf("\n");
    print_drawing_aims(what, drawing, stress);
    // The aim is in megabytes (10^6 bytes).
    const double mb = rss_kib * 1024.0 / 1e6;
    std::printf("aim: %s, peak resident memory | <= 80 MB | %.1f MB (%.1f MiB) | %s\n", what, mb,
                rss_kib / 1024.0, verdict(mb <= 80.0));
  }
  return 0;
}

// Allocations over `frames` frames, counted after `warm` frames.
struct AllocCount {
  double per_frame;
  long frames_with_any;
  long frames;
};

AllocCount count_allocations(GameRun& run, long warm, long frames, Player* player, long& n) {
  for (long i = 0; i < warm; ++i, ++n) {
    if (player) player->act(n);
    run.frame();
  }
  std::uint64_t total = 0;
  long with_any = 0;
  if (const char* trace = std::getenv("KORVAN_TRACE_ALLOCS")) {
    g_trace_left = std::atoi(trace);
    testing_support::set_allocation_hook(trace_allocation);
  }
  for (long i = 0; i < frames; ++i, ++n) {
    if (player) player->act(n);
    const std::uint64_t before = testing_support::allocations_total();
    run.frame();
    const std::uint64_t made = testing_support::allocations_total() - before;
    total += made;
    if (made) ++with_any;
  }
  testing_support::set_allocation_hook(nullptr);
  g_trace_left = 0;
  return {static_cast<double>(total) / static_cast<double>(frames), with_any, frames};
}

int alloc_scenario(const Options& opt) {
  std::printf("\nheap allocations (operator new) per frame, once warm\n\n");
  std::printf("| %-58s | %-9s | %12s | %16s |\n", "scene", "drawing", "allocs/frame",
              "frames with any");
  std::printf("|%s|-----------|--------------|------------------|\n", std::string(60, '-').c_str());
  auto row = [](const char* what, bool draw, const AllocCount& c) {
    std::printf("| %-58s | %-9s | %12.2f | %9ld / %4ld |\n", what, draw ? "1080x1920" : "none",
                c.per_frame, c.frames_with_any, c.frames);
  };
  for (bool draw : {true, false}) {
    if (draw && !opt.draw) continue;
    {
      // Only the score label changes: no spawner, no shot.
      GameRun run(draw);
      run.named("SmallEnemySpawner").set_active(false);
      run.named("LargeEnemySpawner").set_active(false);
      long n = 0;
      row("score label only (spawners stopped, no fire)", draw,
          count_allocations(run, 600, 1200, nullptr, n));
    }
    {
      // The whole scene as a player who only watches: enemies arrive and fire.
      GameRun run(draw);
      long n = 0;
      row("whole scene, no fire (20-40 s)", draw, count_allocations(run, 1200, 1200, nullptr, n));
    }
    {
      GameRun run(draw);
      Player player(run);
      long n = 0;
      row("whole scene, fire and turn (20-40 s)", draw,
          count_allocations(run, 1200, 1200, &player, n));
    }
  }
  return 0;
}

// Where a frame's drawing time goes: the same frame drawn with parts hidden.
int draw_scenario(const Options& opt) {
  GameRun run(false, 1, opt.games_in_memory);
  Player player(run);
  long n = 0;
  for (; run.level_time() < 20.0f; ++n) {
    player.act(n);
    run.frame();
  }
  engine::World& w = run.engine().world();
  std::printf(
      "\ndrawing one frame at 1080x1920 (software) with parts of the scene hidden, after 20 s of "
      "play "
      "(%zu objects)\n\n",
      w.object_count());
  std::printf("| %-44s | %14s | %14s | %11s |\n", "shown", "p50 us, before", "p99 us, before",
              "p50 us, now");
  std::printf("|%s|----------------|----------------|-------------|\n",
              std::string(46, '-').c_str());
  // Each part twice: with every cache and CPU path off (the renderer as it
  // was before them), then as the game draws it. Each measurement warms up
  // first, so kept pictures are made before it is timed.
  auto timed = [&] {
    run.draw_now();
    run.draw_now();
    std::vector<double> t;
    for (int i = 0; i < 40; ++i) t.push_back(run.draw_now());
    return summarise(t);
  };
  auto measure = [&](const char* what) {
    run.set_caches(false);
    const Summary before = timed();
    run.set_caches(true);
    const Summary now = timed();
    std::printf("| %-44s | %14.1f | %14.1f | %11.1f |\n", what, before.p50, before.p99, now.p50);
  };
  engine::GameObject& backdrop = run.named("Backdrop");
  engine::GameObject& ui = run.named("GameUI");
  engine::GameObject& planet = run.named("Planet");
  measure("everything");
  // The ripple at its full amount over the same frame.
  auto* ripple = w.find_component<engine::RippleEffect>();
  if (ripple) {
    ripple->material.set_float("_CenterX", 0.0f);
    ripple->material.set_float("_CenterY", 0.0f);
    ripple->material.set_float("_Amount", 50.0f);
    measure("everything, with a ripple");
    ripple->material.set_float("_Amount", 0.0f);
  }
  backdrop.set_active(false);
  measure("all but the backdrop");
  backdrop.set_active(true);
  ui.set_active(false);
  measure("all but the interface");
  backdrop.set_active(false);
  measure("neither backdrop nor interface");
  planet.set_active(false);
  measure("...nor the planet edge");
  return 0;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--no-draw")
      o.draw = false;
    else if (a == "--seconds" && i + 1 < argc)
      o.seconds = std::atof(argv[++i]);
    else if (a == "--draw-every" && i + 1 < argc)
      o.draw_every = std::atoi(argv[++i]);
    else if (a == "--screenshot" && i + 1 < argc)
      o.screenshot = argv[++i];
    else if (a == "--discrete-shots")
      o.continuous = false;
    else if (a == "--no-continuous")
      o.world_continuous = false;
    else if (a == "--box2d-profile")
      o.box2d_profile = true;
    else if (a == "--games-store" && i + 1 < argc)
      o.games_in_memory = std::string(argv[++i]) == "memory";
    else if (a == "run" || a == "stress" || a == "allocs" || a == "draw" || a == "all")
      o.scenario = a;
    else {
      std::fprintf(stderr,
                   "usage: bench_run [run|stress|allocs|draw|all] [--no-draw] [--draw-every N] "
                   "[--seconds S] "
                   "[--games-store file|memory] [--discrete-shots] [--no-continuous] "
                   "[--box2d-profile] [--screenshot FILE]\n");
      std::exit(2);
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options opt = parse(argc, argv);
  engine::PhysicsWorld::set_profiling(opt.box2d_profile);
  if (opt.scenario == "run" || opt.scenario == "all") run_scenario(opt, false);
  if (opt.scenario == "stress" || opt.scenario == "all") run_scenario(opt, true);
  if (opt.scenario == "allocs" || opt.scenario == "all") alloc_scenario(opt);
  if (opt.scenario == "draw" || opt.scenario == "all") draw_scenario(opt);
  return 0;
}
