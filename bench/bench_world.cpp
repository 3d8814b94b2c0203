#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/runtime/engine.h"

namespace {

// find_all_with_tag on a 10,000-object world: the cost should follow the
// number of tagged objects, not the size of the world.
void BM_FindAllWithTag(benchmark::State& state) {
  constexpr int kObjects = 10000;
  const int tagged = static_cast<int>(state.range(0));
  engine::VirtualTimeSource time;
  engine::Engine engine(time);
  engine::World& world = engine.world();
  for (int i = 0; i < kObjects; ++i) {
    engine::GameObject& o = world.create("object" + std::to_string(i));
    // Spread the tagged ones through the world, the rest carry other tags.
    const bool is_enemy = tagged > 0 && i % (kObjects / tagged) == 0;
    o.set_tag(is_enemy ? "enemy" : (i % 2 ? "bullet" : ""));
  }
  std::vector<engine::GameObject*> out;
  out.reserve(static_cast<std::size_t>(tagged));
  for (auto _ : state) {
    world.find_all_with_tag("enemy", out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  if (static_cast<int>(out.size()) != tagged) state.SkipWithError("wrong number of objects found");
  state.SetItemsProcessed(state.iterations() * tagged);
  state.counters["found"] = static_cast<double>(out.size());
}
BENCHMARK(BM_FindAllWithTag)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
