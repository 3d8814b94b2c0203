#!/usr/bin/env bash
# The real window's CPU per frame at 1080x1920 with no GPU: the game on a
# virtual display (Xvfb, whose OpenGL is Mesa's llvmpipe), in the menu and
# in the first seconds of a run, with each drawing backend, timed by an
# LD_PRELOAD shim at every present (bench/support/frame_cpu.c: the CPU of
# all the process's threads between two presents). Needs the bench build.
#
#   scripts/window-bench.sh [BUILD_DIR] [SECONDS]
#
# BACKENDS="gpu cpu" (the default) names the backends to time; "default"
# passes no --renderer (the machine's choice, or a build without the flag).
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

echo "| window 1080x1920, Xvfb | backend | frames/s | CPU ms p50 | p99 | max | CPU % of a core |"
echo "|---|---|---|---|---|---|---|"
for scene in 1 2; do
  for backend in ${BACKENDS:-gpu cpu}; do
    flags=()
    [ "$backend" = default ] || flags=(--renderer "$backend")
    rm -rf "$work/config" "$work/data" "$work/figures"
    xvfb_launch "$work/log" env DISPLAY="$display" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
      XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
      KORVAN_FRAME_CPU_OUT="$work/figures" LD_PRELOAD="$shim" \
      "$build/korvan" --data-dir "$work/data" --mute --seed 7 --scene "$scene" \
      --width 1080 --height 1920 "${flags[@]}" >&2
    sleep "$seconds"
    kill -TERM "$game" 2>/dev/null || true
    wait "$game" || true
    if [ ! -s "$work/figures" ]; then
      echo "scene $scene, $backend: the game ended early: $(tail -n 3 "$work/log")" >&2
      continue
    fi
    read -r _ frames _ fps _ p50 _ p99 _ max _ mean _ percent <"$work/figures"
    rm -f "$work/figures"
    what=$([ "$scene" = 1 ] && echo menu || echo "a run's first seconds")
    echo "| $what | $backend | $fps | $p50 | $p99 | $max | $percent |"
  done
done
