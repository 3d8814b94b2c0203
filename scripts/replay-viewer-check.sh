#!/usr/bin/env bash
# Shows a short recorded run in the replay viewer's real window on a virtual
# display (Xvfb) and checks that it plays through to its verdict, holds the
# last frame, and quits cleanly on SIGTERM. Exit 0 when it does, 1 when not,
# 77 when Xvfb is missing.
#
#   scripts/replay-viewer-check.sh [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
build="$(realpath "${1:-build/test}")"
command -v Xvfb >/dev/null || {
  echo "skipped: Xvfb is not installed"
  exit 77
}
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
. scripts/lib/xvfb.sh
export SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"

# A run of a second and a half, recorded headless.
printf 'advance 1\nkey Escape\nadvance 0.5\n' >"$work/run.txt"
SDL_VIDEODRIVER=offscreen "$build/korvan" --headless --no-draw --scene 2 --seed 5 \
  --data-dir "$work/data" --script "$work/run.txt" >"$work/record.log" 2>&1 || {
  echo "recording the run failed:"
  cat "$work/record.log"
  exit 1
}
replays=("$work"/data/replays/*.krpl)
replay="${replays[0]}"
[ -f "$replay" ] || {
  echo "the run left no replay"
  exit 1
}

xvfb_start 1024x1024 || exit 1
xvfb_launch "$work/view.log" env DISPLAY="$display" SDL_VIDEODRIVER=x11 "$build/korvan" --mute \
  --replay "$replay"
viewer=$game
# Played at its own pace: a second and a half, more on a loaded machine.
for _ in $(seq 600); do
  grep -q "Replay: " "$work/view.log" && break
  kill -0 "$viewer" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q "Replay: verified: score" "$work/view.log"; then
  echo "the viewer did not play the run through to its verdict:"
  cat "$work/view.log"
  exit 1
fi
# The last frame stays until the viewer is closed.
sleep 0.5
kill -0 "$viewer" 2>/dev/null || {
  echo "the viewer closed by itself after the run:"
  cat "$work/view.log"
  exit 1
}
kill -TERM "$viewer"
wait "$viewer"
code=$?
if [ "$code" -ne 0 ]; then
  echo "the viewer quit with $code on SIGTERM, not 0:"
  cat "$work/view.log"
  exit 1
fi
echo "the viewer played the run through and quit cleanly"
