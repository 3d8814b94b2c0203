#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang-14 (the `fuzz` preset:
# AddressSanitizer, UndefinedBehaviorSanitizer, coverage) and runs each one
# for a while on a copy of its seed corpus (fuzz/corpus/<harness>/).
#
#   scripts/fuzz.sh                    every harness for 5 s (the smoke run)
#   scripts/fuzz.sh --seconds 300      every harness for 5 minutes
#   scripts/fuzz.sh --jobs 3           three harnesses at a time (default: all)
#   scripts/fuzz.sh --only prefs,script
#
# Each harness runs in libFuzzer's fork mode, so a crash is kept and the run
# goes on. Afterwards every crash input is run again and its report matched
# against fuzz/known-findings.txt: a known finding is listed, any other fails
# the run. Prints per harness: executions, coverage (cov: edges, ft:
# features, as libFuzzer reports them), corpus size, known and new findings.
# Work files are under build/fuzz/run/<harness>/ (corpus, crash inputs, log).
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=5
JOBS=""
ONLY=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) SECONDS_EACH="$2"; shift 2 ;;
    --jobs) JOBS="$2"; shift 2 ;;
    --only) ONLY="$2"; shift 2 ;;
    -h | --help) sed -n '2,17p' "$0"; exit 0 ;;
    *) echo "fuzz.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

HARNESSES=(highscore number_text prefs games_config app_config script node_store replay)
if [ -n "$ONLY" ]; then IFS=',' read -r -a HARNESSES <<<"$ONLY"; fi
[ -n "$JOBS" ] || JOBS=${#HARNESSES[@]}

BUILD_JOBS="${BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}"
cmake --preset fuzz >/dev/null
targets=()
for h in "${HARNESSES[@]}"; do targets+=(--target "fuzz_$h"); done
cmake --build --preset fuzz -j "$BUILD_JOBS" "${targets[@]}" >/dev/null

ROOT="$PWD"
RUN="$ROOT/build/fuzz/run"
# The stores write temporary files; a memory-backed folder keeps fsync cheap.
SCRATCH_TMP="${TMPDIR:-/tmp}"
if [ -d /dev/shm ] && [ -w /dev/shm ]; then SCRATCH_TMP=/dev/shm; fi

run_one() {
  local h="$1" dir="$RUN/$1"
  rm -rf "$dir/crashes" "$dir/log"
  mkdir -p "$dir/corpus" "$dir/crashes"
  # -max_len: the preference and cloud files are SQLite pages; texts stay short.
  local max_len=4096
  [ "$h" = prefs ] && max_len=16384
  (cd "$dir" && TMPDIR="$SCRATCH_TMP" "$ROOT/build/fuzz/fuzz/fuzz_$h" -fork=1 -ignore_crashes=1 \
    -max_total_time="$SECONDS_EACH" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$dir/crashes/" "$dir/corpus" "$ROOT/fuzz/corpus/$h" >"$dir/log" 2>&1) || true
}

running=0
for h in "${HARNESSES[@]}"; do
  if [ ! -d "fuzz/corpus/$h" ]; then echo "fuzz.sh: no harness $h" >&2; exit 2; fi
  run_one "$h" &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then wait -n; running=$((running - 1)); fi
done
wait

# A crash report's known-findings line, or nothing.
known_as() {
  local h="$1" report="$2" kh text what
  while IFS='|' read -r kh text what; do
    kh="$(echo "$kh" | xargs)"
    text="$(echo "$text" | sed 's/^ *//; s/ *$//')"
    [[ -z "$kh" || "$kh" == \#* ]] && continue
    if [ "$kh" = "$h" ] && grep -qF -- "$text" "$report"; then
      echo "$what" | sed 's/^ *//'
      return 0
    fi
  done <fuzz/known-findings.txt
  return 1
}

failed=0
printf '%-13s %12s %8s %8s %8s %7s %5s\n' harness executions cov ft corpus known new
for h in "${HARNESSES[@]}"; do
  dir="$RUN/$h"
  last="$(grep -E '^#[0-9]+: cov:' "$dir/log" | tail -1 || true)"
  execs="$(echo "$last" | sed -nE 's/^#([0-9]+):.*/\1/p')"
  cov="$(echo "$last" | sed -nE 's/.* cov: ([0-9]+).*/\1/p')"
  ft="$(echo "$last" | sed -nE 's/.* ft: ([0-9]+).*/\1/p')"
  corpus="$(find "$dir/corpus" -type f | wc -l)"
  known=0
  new=0
  notes=()
  for crash in "$dir"/crashes/*; do
    [ -f "$crash" ] || continue
    [[ "$crash" == *.report ]] && continue
    report="$crash.report"
    (cd "$dir" && TMPDIR="$SCRATCH_TMP" "$ROOT/build/fuzz/fuzz/fuzz_$h" "$crash" >"$report" 2>&1) || true
    if what="$(known_as "$h" "$report")"; then
      known=$((known + 1))
      # Each known finding once, however many inputs reached it.
      [[ " ${notes[*]-} " == *"$what"* ]] || notes+=("  known: $what (e.g. $crash)")
    else
      new=$((new + 1))
      notes+=("  NEW: $crash (report: $report)")
      notes+=("$(grep -m3 -E 'ERROR|runtime error|check failed' "$report" | sed 's/^/    /')")
    fi
  done
  if [ -z "$execs" ]; then
    new=$((new + 1))
    notes+=("  NEW: the harness did not run; see $dir/log")
  fi
  printf '%-13s %12s %8s %8s %8s %7s %5s\n' "$h" "${execs:-0}" "${cov:-0}" "${ft:-0}" "$corpus" \
    "$known" "$new"
  for n in "${notes[@]+"${notes[@]}"}"; do echo "$n"; done
  [ "$new" -eq 0 ] || failed=1
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz.sh: new findings above (reproduce: build/fuzz/fuzz/fuzz_<harness> <crash file>)" >&2
  exit 1
fi
echo "fuzz.sh: no new findings in ${SECONDS_EACH} s per harness"
