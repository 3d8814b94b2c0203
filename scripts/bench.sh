#!/usr/bin/env bash
# Builds the optimised benchmark preset and runs every benchmark, one at a
# time, writing what each prints to build/bench/results/ (plus JSON for the
# Google Benchmark ones). docs/PERFORMANCE.md says what they measure and what
# they last showed.
#
#   scripts/bench.sh            everything (about fifteen minutes)
#   scripts/bench.sh --quick    shorter whole runs, for a look after a change
#   scripts/bench.sh --stores   only the frames that write the stores and the
#                               crowded arena on the file-backed games store
#                               (about five minutes; with --quick, one)
set -euo pipefail
cd "$(dirname "$0")/.."

QUICK=0
STORES=0
for arg in "$@"; do
  case "$arg" in
    --quick) QUICK=1 ;;
    --stores) STORES=1 ;;
    *)
      echo "usage: scripts/bench.sh [--quick] [--stores]" >&2
      exit 2
      ;;
  esac
done

bash scripts/install-deps.sh test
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
if [[ "$STORES" == 0 ]]; then
  for exe in "$BIN"/bench_*; do
    name="$(basename "$exe")"
    case "$name" in
      bench_run | bench_run_* | bench_startup | bench_saves | bench_replay) continue ;;
    esac
    run "$name" "$exe" --benchmark_out="$OUT/$name.json" --benchmark_out_format=json
  done
fi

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
if [[ "$STORES" == 0 ]]; then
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
  run bench_replay "$BIN/bench_replay" "${TRIALS[@]}"
fi
run bench_run_stress_file "$BIN/bench_run" stress --no-draw "${STRESS_SECONDS[@]}"
# The same with Box2D's profiling timers replaced by ones that read no clock.
run bench_run_stress_file_untimed_box2d "$BIN/bench_run_untimed_box2d" stress --no-draw \
  "${STRESS_SECONDS[@]}"

# The frames that write the stores: the save frame and a frame with 50 kill
# reports, on a healthy disk, with every fsync 30 ms slow (the LD_PRELOAD shim
# built by the bench preset), and with each store's write lock held by a
# second connection. One table: bench_saves.txt.
if [[ "$QUICK" == 1 ]]; then
  SAVES_SAMPLES=(--samples 5)
else
  SAVES_SAMPLES=()
fi
SHIM="$PWD/$BIN/libkorvan_slow_fsync.so"
{
  run bench_saves_healthy "$BIN/bench_saves" "${SAVES_SAMPLES[@]}"
  run bench_saves_slow_fsync env KORVAN_FSYNC_DELAY_MS=30 LD_PRELOAD="$SHIM" \
    "$BIN/bench_saves" "${SAVES_SAMPLES[@]}"
  for store in prefs games cloud; do
    run "bench_saves_locked_$store" "$BIN/bench_saves" --lock "$store" "${SAVES_SAMPLES[@]}"
  done
} >/dev/null
{
  echo "| ms per frame | condition | frames | p50 | p99 | max | syncs |"
  echo "|---|---|---|---|---|---|---|"
  cat "$OUT"/bench_saves_{healthy,slow_fsync,locked_prefs,locked_games,locked_cloud}.txt |
    grep '^| [a-z ]' | grep -v '^| ms per frame'
} | tee "$OUT/bench_saves.txt"

echo
echo "Results in $OUT/"
