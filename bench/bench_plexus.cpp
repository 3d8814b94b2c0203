#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/runtime/engine.h"
#include "engine/scene/particle_system.h"
#include "game/effects/particle_plexus.h"

namespace {

// One frame of the particle web (the pair scan and drawing its lines into the
// pool) over n live particles spread on a 20 x 36 backdrop, with the plain
// scan (arg 1 = 0) or the grid scan (1). Arg 2 picks the spacing: 0 puts
// about 150 pairs within MaxDistance, so no limit stops the scan and the
// plain one looks at all n(n-1)/2 pairs; 1 is a dense web that reaches the
// 301-line limit.
void BM_PlexusFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool grid = state.range(1) != 0;
  const bool dense = state.range(2) != 0;
  constexpr float kWidth = 20.0f, kHeight = 36.0f;
  // Expected near pairs: n² / 2 · π d² / area.
  const float pairs = dense ? 2000.0f : 150.0f;
  const float max_distance =
      std::sqrt(2.0f * pairs * kWidth * kHeight / (3.14159265f * static_cast<float>(n * n)));

  engine::VirtualTimeSource time;
  engine::Engine engine(time);
  engine::World& w = engine.world();
  w.begin_build();
  engine::GameObject& o = w.create("web");
  auto& system = o.add<engine::ParticleSystem>();
  system.main.max_particles = n;
  system.main.play_on_awake = false;
  engine::GameObject& t = w.create("line", &o);
  t.set_active(false);
  auto& tmpl = t.add<engine::LineRenderer>();
  tmpl.width_multiplier = 0.05f;
  tmpl.use_world_space = false;
  auto& plexus = o.add<ParticlePlexus>();
  plexus.MaxDistance = max_distance;
  plexus.lineRendererTemplate = tmpl;
  plexus.scan = grid ? ParticlePlexus::Scan::Grid : ParticlePlexus::Scan::Plain;
  w.end_build();

  engine::Random rng(42);
  std::vector<engine::Particle> ps(static_cast<std::size_t>(n));
  for (auto& p : ps) {
    p.position = {rng.range(-kWidth / 2, kWidth / 2), rng.range(-kHeight / 2, kHeight / 2), 0};
    p.start_lifetime = 20.0f;
    p.remaining_lifetime = rng.range(12.0f, 20.0f);  // all pass the life rule
  }
  system.set_particles(ps);
  plexus.late_update();  // grows the pool and the buffers

  for (auto _ : state) {
    plexus.late_update();
    benchmark::ClobberMemory();
  }
  int lines = 0;
  for (const auto& l : plexus.lineRenderers) lines += l->enabled ? 1 : 0;
  state.counters["lines"] = lines;
  state.counters["MaxDistance"] = max_distance;
}
BENCHMARK(BM_PlexusFrame)
    ->ArgNames({"particles", "grid", "dense"})
    ->ArgsProduct({{100, 300, 1000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
