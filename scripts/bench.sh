#!/usr/bin/env bash
# Builds the optimised benchmark preset and runs every benchmark, one at a
# time, writing what each prints to build/bench/results/ (plus JSON for the
# Google Benchmark ones). docs/PERFORMANCE.md says what they measure and what
# they last showed.
#
#   scripts/bench.sh            everything (about ten minutes)
#   scripts/bench.sh --quick    shorter whole runs, for a look after a change
set -euo pipefail
cd "$(dirname "$0")/.."

QUICK=0
if [[ "${1:-}" == "--quick" ]]; then QUICK=1; fi

bash scripts/install-deps.sh
JOBS="$(nproc 2>/dev/null || echo 2)"

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$JOBS"

BIN=build/bench/bench
OUT=build/bench/results
mkdir -p "$OUT"

# The machine, for the tables.
{
  echo "date: $(date -u +%Y-%m-%dT%H:%M:%SZ)"
  echo "commit: $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
  echo "cores: $(nproc)"
  echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
  echo "memory: $(free -h | awk '/^Mem:/ {print $2}')"
  echo "build: Release (cmake --preset bench)"
} | tee "$OUT/machine.txt"

run() {  # name, then the command; its output goes to $OUT/name.txt
  local name="$1"
  shift
  echo
  echo "== $name: $*"
  "$@" 2>"$OUT/$name.log" | tee "$OUT/$name.txt"
}

# Google Benchmark executables: everything in bench/ but the whole-run ones.
for exe in "$BIN"/bench_*; do
  name="$(basename "$exe")"
  case "$name" in
    bench_run | bench_startup) continue ;;
  esac
  run "$name" "$exe" --benchmark_out="$OUT/$name.json" --benchmark_out_format=json
done

# Whole runs, each scenario in its own process so its peak memory is its own.
if [[ "$QUICK" == 1 ]]; then
  RUN_SECONDS=(--seconds 60)
  STRESS_SECONDS=(--seconds 10)
  TRIALS=(--trials 3)
else
  RUN_SECONDS=()
  STRESS_SECONDS=()
  TRIALS=()
fi
run bench_run_nodraw "$BIN/bench_run" run --no-draw "${RUN_SECONDS[@]}"
run bench_run_nodraw_memstore "$BIN/bench_run" run --no-draw --games-store memory "${RUN_SECONDS[@]}"
run bench_run_drawn "$BIN/bench_run" run --draw-every 10 "${RUN_SECONDS[@]}"
run bench_run_stress "$BIN/bench_run" stress --draw-every 10 "${STRESS_SECONDS[@]}"
run bench_run_stress_memstore "$BIN/bench_run" stress --no-draw --games-store memory "${STRESS_SECONDS[@]}"
run bench_run_stress_discrete "$BIN/bench_run" stress --no-draw --games-store memory --discrete-shots "${STRESS_SECONDS[@]}"
run bench_run_stress_no_toi "$BIN/bench_run" stress --no-draw --games-store memory --no-continuous "${STRESS_SECONDS[@]}"
run bench_run_allocs "$BIN/bench_run" allocs
run bench_run_draw_parts "$BIN/bench_run" draw
run bench_startup "$BIN/bench_startup" "${TRIALS[@]}"

echo
echo "Results in $OUT/"
