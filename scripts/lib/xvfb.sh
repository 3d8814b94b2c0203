# shellcheck shell=bash
# A virtual display for the scripts that open the game's real window.
# Sourced, not run:
#
#   . scripts/lib/xvfb.sh
#   pids=()                      # the caller's list of processes to end
#   xvfb_start 1366x768 || exit 1
#   DISPLAY="$display" ...       # $display: ":N", $xvfb_pid: the server
#   xvfb_launch LOG env DISPLAY="$display" ... korvan ...   # $game: its pid
#   xvfb_twmrc FILE; xvfb_wm twm FILE   # a window manager on $display
#
# Each display takes a number of its own (Xvfb -displayfd), so parallel runs
# never meet.

# SIZE: starts Xvfb with one screen of SIZE (WIDTHxHEIGHT) and waits until
# it has named its display and then takes clients; a loaded machine's Xvfb
# may name its display a moment before it answers. Sets display and
# xvfb_pid and adds the server to the caller's pids. Says why and returns 1
# when the server never came up.
xvfb_start() {
  local size="$1" named fd
  named="$(mktemp "${TMPDIR:-/tmp}/korvan-display.XXXXXX")"
  exec {fd}>"$named"
  Xvfb -displayfd "$fd" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  pids+=("$xvfb_pid")
  exec {fd}>&-
  local _
  for _ in $(seq 100); do
    [ -s "$named" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! [ -s "$named" ]; then
    rm -f "$named"
    echo "Xvfb did not start"
    return 1
  fi
  display=":$(head -n1 "$named")"
  rm -f "$named"
  # Answers a client: xdotool where it is installed (the window scripts need
  # it anyway), else xdpyinfo, else the display's socket.
  for _ in $(seq 50); do
    if command -v xdotool >/dev/null; then
      DISPLAY="$display" xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    elif command -v xdpyinfo >/dev/null; then
      DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && return 0
    else
      [ -S "/tmp/.X11-unix/X${display#:}" ] && return 0
    fi
    sleep 0.1
  done
  echo "Xvfb named $display but took no client"
  return 1
}

# LOG: whether the game's log says the display refused it. A loaded
# machine's Xvfb may turn a connection away for a moment even after it took
# one.
xvfb_refused() {
  grep -q "No display" "$1" 2>/dev/null
}

# LOG COMMAND...: starts the game (COMMAND, with `env` in front for its
# settings) in the background, its output in LOG; sets game to its process
# id and adds it to pids. Returns once the game has opened its window (its
# log names the drawing backend), has left, or after 20 s (a sanitizer build
# on a loaded machine, left to the caller's own checks). A game the display
# refused is launched once more, a second later.
xvfb_launch() {
  local log="$1" attempt _
  shift
  for attempt in 1 2; do
    "$@" >"$log" 2>&1 &
    game=$!
    pids+=("$game")
    for _ in $(seq 200); do
      grep -q "Drawing with the" "$log" && return 0
      kill -0 "$game" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$game" 2>/dev/null && return 0
    xvfb_refused "$log" || return 0
    [ "$attempt" = 2 ] && return 0
    wait "$game" || true
    echo "the display refused the game once; trying again"
    sleep 1
  done
}

# FILE: a plain twm setup: the core X fonts, windows where they ask to be,
# and a title bar for the game (SDL's windows name a parent, which twm
# leaves undecorated unless told otherwise).
xvfb_twmrc() {
  cat >"$1" <<'TWM'
TitleFont "fixed"
ResizeFont "fixed"
MenuFont "fixed"
IconFont "fixed"
IconManagerFont "fixed"
UsePPosition "on"
RandomPlacement
NoGrabServer
DecorateTransients
BorderWidth 2
TWM
}

# twm|openbox [TWMRC] [HOME]: a window manager on $display, added to pids
# (as wm_pid), with a moment to take over the screen.
xvfb_wm() {
  case "$1" in
    twm) DISPLAY="$display" twm -f "$2" >/dev/null 2>&1 & ;;
    openbox) DISPLAY="$display" HOME="${3:-$HOME}" openbox >/dev/null 2>&1 & ;;
    *)
      echo "xvfb_wm: no window manager $1"
      return 1
      ;;
  esac
  wm_pid=$!
  pids+=("$wm_pid")
  sleep 0.7
}
