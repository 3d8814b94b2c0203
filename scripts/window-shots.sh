#!/usr/bin/env bash
# Photographs the game's real window on a virtual display (Xvfb with the twm
# window manager, so the window has its frame): the menu and a run on a
# 1366x768 and a 1920x1080 display, each time as a first launch (no saved
# window place); then, fullscreen on the 1366x768 display (twm: the
# borderless stand-in), the options panel, a run with its key captions and
# the revive menu once the run's revive is spent, driven by keys (xdotool).
# Needs Debian's xvfb, twm, xfonts-base, x11-apps (xwd), netpbm and xdotool.
#
#   scripts/window-shots.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/test}"
out="${2:-docs/screenshots}"
mkdir -p "$out"
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A plain twm, in greys.
. scripts/lib/xvfb.sh
xvfb_twmrc "$work/twmrc"
cat >>"$work/twmrc" <<'TWM'
Color {
  TitleBackground "gray75"
  TitleForeground "black"
  BorderColor "gray60"
  DefaultBackground "gray75"
  DefaultForeground "black"
}
TWM

shoot() {  # WIDTHxHEIGHT NAME SCENE SECONDS [KEYS [FLAGS]]
  local size="$1" name="$2" scene="$3" seconds="$4" keys="${5:-}" flags="${6:-}"
  xvfb_start "$size"
  local d="$display" xvfb="$xvfb_pid"
  xvfb_wm twm "$work/twmrc"
  local wm="$wm_pid"
  rm -rf "$work/config" "$work/data"
  # shellcheck disable=SC2086 # FLAGS: words of their own
  xvfb_launch "$work/log" env DISPLAY="$d" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
    SDL_AUDIODRIVER=dummy "$build/korvan" --data-dir "$work/data" --mute --seed 7 --scene "$scene" $flags
  sleep "$seconds"
  # Keys, each "KEY" or "sleep:SECONDS", then a moment for the frame.
  if [ -n "$keys" ]; then
    local window
    window="$(DISPLAY="$d" xdotool search --name KORVAN | head -n1)"
    for k in $keys; do
      case "$k" in
        sleep:*) sleep "${k#sleep:}" ;;
        *) DISPLAY="$d" xdotool key --window "$window" "$k" ;;
      esac
      sleep 0.15
    done
    sleep 0.6
  fi
  xwd -root -silent -display "$d" | xwdtopnm 2>/dev/null | pnmtopng >"$out/$name.png"
  kill "$game" "$wm" "$xvfb" 2>/dev/null || true
  wait "$game" "$wm" "$xvfb" 2>/dev/null || true
  echo "$out/$name.png"
}

for size in 1366x768 1920x1080; do
  shoot "$size" "window-$size-menu" 1 4
  shoot "$size" "window-$size-run" 2 4
done
# Options: down the menu's focus ring to OPTIONS, in, then the music
# slider two steps down by the keys.
shoot 1366x768 options-1366x768 1 4 "Down Down Down Return sleep:0.6 Down Left Left" --fullscreen
# Under twm the window's switch to the borderless stand-in takes the focus
# from it once, which pauses a run: Enter resumes it first (and does
# nothing in a run that was not paused).
# A run with the key captions up (a key pressed).
shoot 1366x768 run-hints-1366x768 2 3 "Return k sleep:3" --fullscreen
# Shot down twice, revived from the menu, shot down again: the spent revive.
shoot 1366x768 revive-spent-1366x768 2 3 "Return sleep:11 Return sleep:30" --fullscreen
