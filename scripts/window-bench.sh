#!/usr/bin/env bash
# The real window's CPU per frame at 1080x1920 with no GPU: the game on a
# virtual display (Xvfb, whose OpenGL is Mesa's llvmpipe), in the menu, in
# the first seconds of a run and in a crowded arena (--dev --invulnerable
# --crowd: 200 enemies and 1,000 bullets held), at 60 frames a second
# (--fps 60), with the drawing backend the game chooses on this machine and
# with the other one, timed by an LD_PRELOAD shim at every present
# (bench/support/frame_cpu.c: the CPU of all the process's threads between
# two presents). Prints a markdown table and the `aim:` lines of the
# backend the game chooses (scripts/bench.sh runs it as bench_window).
# Needs the bench build.
#
#   scripts/window-bench.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/bench}"
seconds="${2:-12}"
shim="${FRAME_CPU_SHIM:-$PWD/$build/bench/libkorvan_frame_cpu.so}"
[ -x "$build/korvan" ] && [ -f "$shim" ] || {
  echo "no $build/korvan or $shim: cmake --preset bench && cmake --build --preset bench" >&2
  exit 1
}
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. scripts/lib/xvfb.sh
xvfb_start 1200x2000 >&2 || exit 1

# One run: the scene, the backend ("default": no --renderer, the game's
# choice) and any further flags. Leaves the shim's figures in $work/figures
# and the backend the game drew with in $drawn.
measure() {
  local scene="$1" backend="$2"
  shift 2
  local flags=(--fps 60 "$@")
  [ "$backend" = default ] || flags+=(--renderer "$backend")
  rm -rf "$work/config" "$work/data" "$work/figures"
  xvfb_launch "$work/log" env DISPLAY="$display" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
    XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
    KORVAN_FRAME_CPU_OUT="$work/figures" LD_PRELOAD="$shim" \
    "$build/korvan" --data-dir "$work/data" --mute --seed 7 --scene "$scene" \
    --width 1080 --height 1920 "${flags[@]}" >&2
  sleep "$seconds"
  kill -TERM "$game" 2>/dev/null || true
  wait "$game" || true
  drawn=$(sed -n 's/.*drawn by the \([a-z]*\) backend.*/\1/p' "$work/log" | head -n1)
  [ -s "$work/figures" ]
}

echo "| window 1080x1920, Xvfb, 60 frames/s asked | backend | frames/s | CPU ms p50 | p99 | max | CPU % of a core |"
echo "|---|---|---|---|---|---|---|"
aims=()
for what in menu run crowd; do
  case "$what" in
    menu) scene=1 flags=() label="the menu" ;;
    run) scene=2 flags=() label="a run's first seconds" ;;
    crowd) scene=2 flags=(--dev --invulnerable --crowd) label="a crowded arena (200 enemies, 1,000 bullets)" ;;
  esac
  chosen=""
  for backend in ${BACKENDS:-default other}; do
    if [ "$backend" = other ]; then
      [ -n "$chosen" ] || continue
      backend=$([ "$chosen" = cpu ] && echo gpu || echo cpu)
    fi
    if ! measure "$scene" "$backend" "${flags[@]}"; then
      echo "$label, $backend: the game ended early: $(tail -n 3 "$work/log")" >&2
      continue
    fi
    read -r _ frames _ fps _ p50 _ p99 _ max _ mean _ percent <"$work/figures"
    shown="${drawn:-$backend}"
    if [ "$backend" = default ]; then
      chosen="$drawn"
      shown="$drawn (the game's choice)"
      limit=""
      case "$what" in
        menu) limit=4 ;;
        crowd) limit=6 ;;
      esac
      if [ -n "$limit" ]; then
        verdict=$(awk -v v="$p99" -v l="$limit" 'BEGIN { print (v <= l ? "met" : "missed") }')
        aims+=("aim: the window under Xvfb (no GPU), $label at 1080x1920, CPU per frame, $drawn backend | p99 <= $limit ms | p50 $p50 ms, p99 $p99 ms, max $max ms | $verdict")
      fi
      if [ "$what" = menu ]; then
        verdict=$(awk -v v="$percent" 'BEGIN { print (v <= 40 ? "met" : "missed") }')
        aims+=("aim: the window under Xvfb (no GPU), the menu at 60 frames a second, the process's CPU, $drawn backend | <= 40 % of one core | $percent % at $fps frames/s | $verdict")
      fi
    fi
    echo "| $label | $shown | $fps | $p50 | $p99 | $max | $percent |"
  done
done
echo
for line in "${aims[@]}"; do echo "$line"; done
