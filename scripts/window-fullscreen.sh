#!/usr/bin/env bash
# Fullscreen and back on a virtual 1366x768 display under a window manager:
# twm (no standard fullscreen support: the game falls back to a borderless
# window of the display's size) or openbox (honours the ask). Checks the
# window's real size after F11 and after a second F11, that window.json
# (under $XDG_STATE_HOME/korvan, moved there from the old config place)
# keeps the windowed size, and that a launch saved fullscreen opens at the
# display's size. Exit 0 when all hold, 1 when not, 77 when a tool is missing.
#
#   scripts/window-fullscreen.sh twm|openbox [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
wm="${1:?usage: $0 twm|openbox [BUILD_DIR]}"
build="${2:-build/test}"
for tool in Xvfb "$wm" xdotool; do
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
fail() {
  echo "$wm: $*"
  cat "$work"/*.log 2>/dev/null | grep -v '^\[info\] \(Seed\|Received\|Enabling\|Set user\)'
  exit 1
}

. scripts/lib/xvfb.sh
xvfb_start 1366x768 || fail "no display"
export DISPLAY="$display"
xvfb_twmrc "$work/twmrc"
xvfb_wm "$wm" "$work/twmrc" "$work"

# The old place of window.json, a windowed place the new version must take over.
mkdir -p "$work/config/korvan"
echo '{"x": 400, "y": 60, "width": 360, "height": 640, "display": 0, "fullscreen": false}' \
  >"$work/config/korvan/window.json"

game=""
start() {  # NAME
  xvfb_launch "$work/$1.log" env SDL_VIDEODRIVER=x11 XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
    SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 \
    "$build/korvan" --data-dir "$work/data" --mute --seed 7 --scene 1
  sleep 4
  window="$(xdotool search --onlyvisible --name '^KORVAN$' 2>/dev/null | head -n1)"
  [ -n "$window" ] || fail "no window"
}
# The game's window as the desktop has it now (looked up each time: what a
# search by process finds first may be a helper window of SDL's).
size() {
  local id
  id="$(xdotool search --onlyvisible --name '^KORVAN$' 2>/dev/null | head -n1)"
  xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: //p'
}
# Waits up to 15 s for the window to reach SIZE: a sanitizer build draws a
# fullscreen frame slowly, and the manager takes its time to re-frame.
reach() {
  for _ in $(seq 75); do
    [ "$(size)" = "$1" ] && return 0
    sleep 0.2
  done
  return 1
}
stop() {
  kill -TERM "$game"
  wait "$game"
}

start first
[ -f "$work/config/korvan/window.json" ] && fail "window.json was not moved from the config folder"
windowed="$(size)"
[ "$windowed" = "360x640" ] || fail "opened at $windowed, not the moved place's 360x640"
xdotool key --window "$window" F11
reach 1366x768 || fail "fullscreen is $(size), not 1366x768"
sleep 1
xdotool key --window "$window" F11
reach "$windowed" || fail "back from fullscreen at $(size), not $windowed"
sleep 1
xdotool key --window "$window" F11
reach 1366x768 || fail "fullscreen again is $(size), not 1366x768"
sleep 1
stop
state="$(tr -d ' \n' <"$work/state/korvan/window.json")"
case "$state" in
  *'"fullscreen":true,"height":640,"width":360,"x":400,"y":60'*) ;;
  *) fail "window.json keeps $state, not the windowed 360x640 at 400,60 with fullscreen on" ;;
esac

start second
reach 1366x768 || fail "a launch saved fullscreen opened at $(size)"
sleep 1
xdotool key --window "$window" F11
reach "$windowed" || fail "the second launch left fullscreen at $(size), not $windowed"
stop
echo "$wm: fullscreen at 1366x768 and back at $windowed; saved $state"
