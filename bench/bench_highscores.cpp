// The table panel's cost on a table that has grown for years: the stored list
// is never trimmed, and every panel parses all of it and runs the ten display
// passes of the exchange sort.
#include <benchmark/benchmark.h>

#include "bench/support/stored_highscores.h"
#include "game/core/highscore_data.h"

namespace {

using bench_support::stored_highscores;

void BM_ParseAndSortTable(benchmark::State& state) {
  const std::string text = stored_highscores(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto table = korvan::parse_highscores(text);
    korvan::sort_for_display(table->highscoreEntryList, 10);
    benchmark::DoNotOptimize(table->highscoreEntryList.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["entries"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ParseAndSortTable)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_WriteTable(benchmark::State& state) {
  const auto table =
      korvan::parse_highscores(stored_highscores(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(korvan::to_json(*table));
}
BENCHMARK(BM_WriteTable)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ScoreLabelText(benchmark::State& state) {
  // The score label is rewritten every physics step.
  char buf[engine::kGeneralFloatChars];
  float t = 0.0f;
  for (auto _ : state) {
    t += 0.02f;
    benchmark::DoNotOptimize(
        engine::format_general(engine::round_hundredths_half_even(t), buf, sizeof buf));
  }
}
BENCHMARK(BM_ScoreLabelText);

}  // namespace

BENCHMARK_MAIN();
