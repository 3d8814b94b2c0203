#!/usr/bin/env bash
# Builds the optimised benchmark preset, runs every benchmark one at a time
# and writes docs/PERFORMANCE.md from what they printed.
#
#   scripts/bench.sh            everything (about fifteen minutes)
#   scripts/bench.sh --quick    shorter whole runs, for a look after a change
#   scripts/bench.sh --stores   only the frames that write the stores and the
#                               crowded arena on the file-backed games store
#                               (about five minutes; with --quick, one); its
#                               page goes to build/bench/results/ instead
#
# Adding a benchmark: the executable in bench/, one `run NAME CMD...` line
# below and the prose in bench/docs/NAME.md (what it measures, the aim, how
# to read it). `run` keeps what the command prints in build/bench/results/
# NAME.txt and, for a Google Benchmark executable, its JSON in NAME.json;
# the page shows the JSON as a table, and a whole-run benchmark's own
# markdown tables as they are. A line `aim: WHAT | AIM | MEASURED | VERDICT`
# on a benchmark's output goes to the page's "Against the aims" table; so
# does a line `<!-- aim: BENCHMARK-REGEX | WHAT | <= NUMBER UNIT -->` in its
# bench/docs file, checked against the JSON's real time. Runs whose
# bench/docs file is missing take the prose of the longest NAME prefix
# (split at "_") that has one, and otherwise still get their results.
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

# Before anything of ours loads the machine.
LOAD_AT_START="$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)"

bash scripts/install-deps.sh test
JOBS="$(nproc 2>/dev/null || echo 2)"

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$JOBS"

BIN=build/bench/bench
OUT=build/bench/results
mkdir -p "$OUT"
RUNS="$OUT/runs.tsv"
: >"$RUNS"

# The machine, for the page's header.
{
  echo "date: $(date -u +%Y-%m-%dT%H:%M:%SZ)"
  commit="$(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
  if [[ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]]; then
    commit="$commit (with uncommitted changes)"
  fi
  echo "commit: $commit"
  echo "cores: $(nproc)"
  echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
  echo "memory: $(free -h | awk '/^Mem:/ {print $2}')"
  echo "system: $(. /etc/os-release 2>/dev/null && echo "$PRETTY_NAME"), $(uname -r)"
  echo "compiler: $(c++ --version 2>/dev/null | head -1)"
  echo "build: Release (cmake --preset bench)"
  echo "load average at start: $LOAD_AT_START"
  mode=full
  [[ "$QUICK" == 1 ]] && mode=quick
  [[ "$STORES" == 1 ]] && mode="$mode, stores only"
  echo "mode: $mode"
} | tee "$OUT/machine.txt"

# One benchmark: its name, then the command. What it prints goes to
# $OUT/name.txt, its errors to $OUT/name.log; a Google Benchmark executable
# also writes $OUT/name.json (the library reads BENCHMARK_OUT from the
# environment; other programs ignore it). A failed run is noted on the page
# and the others still run.
run() {
  local name="$1"
  shift
  echo
  echo "== $name: $*"
  rm -f "$OUT/$name.json"
  local status=0
  BENCHMARK_OUT="$OUT/$name.json" BENCHMARK_OUT_FORMAT=json "$@" 2>"$OUT/$name.log" |
    tee "$OUT/$name.txt" || status=$?
  printf '%s\t%s\t%s\n' "$name" "$status" "$*" >>"$RUNS"
}

# Whole runs are shorter with --quick.
if [[ "$QUICK" == 1 ]]; then
  RUN_SECONDS=(--seconds 60)
  STRESS_SECONDS=(--seconds 10)
  MENU_SECONDS=(--seconds 10)
  TRIALS=(--trials 3)
  SAVES_SAMPLES=(--samples 5)
  WINDOW_SECONDS=(8)
else
  RUN_SECONDS=()
  STRESS_SECONDS=()
  MENU_SECONDS=()
  TRIALS=()
  SAVES_SAMPLES=()
  WINDOW_SECONDS=()
fi

if [[ "$STORES" == 0 ]]; then
  # A whole run, not drawn and drawn.
  run bench_run_nodraw "$BIN/bench_run" run --no-draw "${RUN_SECONDS[@]}"
  run bench_run_nodraw_memstore "$BIN/bench_run" run --no-draw --games-store memory "${RUN_SECONDS[@]}"
  run bench_run_drawn "$BIN/bench_run" run --draw-every 10 "${RUN_SECONDS[@]}"
  # The same drawn every frame: what a window draws, for the peak memory.
  run bench_run_drawn_every_frame "$BIN/bench_run" run --draw-every 1 "${RUN_SECONDS[@]}"
  # The crowded arena.
  run bench_run_stress "$BIN/bench_run" stress --draw-every 10 "${STRESS_SECONDS[@]}"
  run bench_run_stress_memstore "$BIN/bench_run" stress --no-draw --games-store memory "${STRESS_SECONDS[@]}"
  run bench_run_stress_discrete "$BIN/bench_run" stress --no-draw --games-store memory --discrete-shots "${STRESS_SECONDS[@]}"
  run bench_run_stress_no_toi "$BIN/bench_run" stress --no-draw --games-store memory --no-continuous "${STRESS_SECONDS[@]}"
fi
run bench_run_stress_file "$BIN/bench_run" stress --no-draw "${STRESS_SECONDS[@]}"
# The same with Box2D's profiling timers reading the clock, as Box2D's own do.
run bench_run_stress_file_box2d_profiled "$BIN/bench_run" stress --no-draw --box2d-profile "${STRESS_SECONDS[@]}"

if [[ "$STORES" == 0 ]]; then
  run bench_run_draw_parts "$BIN/bench_run" draw
  run bench_render "$BIN/bench_render"
  run bench_menu "$BIN/bench_menu" "${MENU_SECONDS[@]}"
  run bench_menu_no_ui "$BIN/bench_menu" --hide MenuUI "${MENU_SECONDS[@]}"
  run bench_scene_load "$BIN/bench_scene_load" "${TRIALS[@]}"
  run bench_screens "$BIN/bench_screens" "${TRIALS[@]}"
  run bench_screens_highscores "$BIN/bench_screens" --highscores 100000 "${TRIALS[@]}"
  run bench_run_allocs "$BIN/bench_run" allocs
  run bench_startup "$BIN/bench_startup" "${TRIALS[@]}"
  run bench_plexus "$BIN/bench_plexus"
  # The real window under Xvfb with no GPU, each drawing backend.
  run bench_window bash scripts/window-bench.sh build/bench "${WINDOW_SECONDS[@]}"
  # The browser build (scripts/web.sh bench: Emscripten and Chromium).
  run bench_web bash scripts/web.sh bench
  run bench_arena "$BIN/bench_arena"
  run bench_world "$BIN/bench_world"
  run bench_highscores "$BIN/bench_highscores"
  run bench_polls "$BIN/bench_polls"
  run bench_server bash scripts/pg-server.sh run "$BIN/bench_server"
  run bench_replay "$BIN/bench_replay" "${TRIALS[@]}"
  run bench_verify bash scripts/pg-server.sh run "$BIN/bench_verify"
fi

# The frames that write the stores, on a healthy disk, with every fsync
# 30 ms slow (the LD_PRELOAD shim built by the bench preset) and with each
# store's write lock held by a second connection.
SHIM="$PWD/$BIN/libkorvan_slow_fsync.so"
run bench_saves_healthy "$BIN/bench_saves" "${SAVES_SAMPLES[@]}"
run bench_saves_slow_fsync env KORVAN_FSYNC_DELAY_MS=30 LD_PRELOAD="$SHIM" \
  "$BIN/bench_saves" "${SAVES_SAMPLES[@]}"
# The run's end on a disk slow to take any write (the replay's last chunk,
# its digest and index line, the analytics line): behind the frame, and in
# it as the game did before.
run bench_saves_slow_writes env KORVAN_FSYNC_DELAY_MS=20 KORVAN_WRITE_DELAY_MS=20 \
  LD_PRELOAD="$SHIM" "$BIN/bench_saves" save "${SAVES_SAMPLES[@]}"
run bench_saves_slow_writes_replay_in_frame env KORVAN_FSYNC_DELAY_MS=20 \
  KORVAN_WRITE_DELAY_MS=20 LD_PRELOAD="$SHIM" "$BIN/bench_saves" replay "${SAVES_SAMPLES[@]}"
for store in prefs games cloud; do
  run "bench_saves_locked_$store" "$BIN/bench_saves" --lock "$store" "${SAVES_SAMPLES[@]}"
done

# How busy the machine was by the end, for the page's header.
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)" |
  tee -a "$OUT/machine.txt"

# The page.
PAGE=docs/PERFORMANCE.md
[[ "$STORES" == 1 ]] && PAGE="$OUT/PERFORMANCE.md"
python3 scripts/bench_page.py --results "$OUT" --docs bench/docs --bin "$BIN" >"$PAGE.new"
mv "$PAGE.new" "$PAGE"
echo
echo "Results in $OUT/; the page in $PAGE"
