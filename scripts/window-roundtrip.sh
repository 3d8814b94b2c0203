#!/usr/bin/env bash
# Opens the game's real window twice on a virtual display with a window
# manager that frames it (Xvfb and twm, title bar and border), quitting each
# time as a player does, and checks that the second launch remembers the
# place the first one saved: the window must not creep by its title bar.
# Exit 0 when the saved place holds, 1 when it moved, 77 when Xvfb or twm is
# missing.
#
#   scripts/window-roundtrip.sh [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/test}"
for tool in Xvfb twm; do
  command -v "$tool" >/dev/null || {
    echo "skipped: $tool is not installed"
    exit 77
  }
done
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

. scripts/lib/xvfb.sh
xvfb_start 1366x768 || exit 1
xvfb_twmrc "$work/twmrc"
xvfb_wm twm "$work/twmrc"

launch() {  # NAME: one launch, quit by SIGTERM after the window settled
  xvfb_launch "$work/$1.log" env DISPLAY="$display" SDL_VIDEODRIVER=x11 XDG_CONFIG_HOME="$work/config" \
    XDG_STATE_HOME="$work/state" SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 \
    "$build/korvan" --data-dir "$work/data" --mute --seed 7 --scene 1
  sleep 4
  kill -TERM "$game"
  wait "$game"
  cp "$work/state/korvan/window.json" "$work/$1.json" 2>/dev/null || {
    echo "$1: no window.json was saved"
    cat "$work/$1.log"
    exit 1
  }
}
launch first
launch second
if ! cmp -s "$work/first.json" "$work/second.json"; then
  echo "the saved window place moved between launches:"
  echo "first:  $(tr -d ' \n' <"$work/first.json")"
  echo "second: $(tr -d ' \n' <"$work/second.json")"
  exit 1
fi
echo "the saved window place held: $(tr -d ' \n' <"$work/second.json")"
