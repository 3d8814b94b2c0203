#!/usr/bin/env bash
# Opens the game's real window on a virtual display (Xvfb) once with each
# drawing backend, and checks that each shows the menu, that the two show
# the same picture, that the machine's own choice is the CPU backend (Xvfb
# offers OpenGL on Mesa's llvmpipe, or SDL's software renderer), and that
# the CPU backend follows a resize of the window.
# Exit 0 when all hold, 1 when one does not, 77 when a tool is missing.
#
#   scripts/window-backends.sh [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/test}"
for tool in Xvfb xwd xwdtopnm pamcut pamdepth xdotool python3; do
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
[ -n "${KEEP_SHOTS:-}" ] && keep() { mkdir -p "$KEEP_SHOTS" && cp "$work"/*.ppm "$KEEP_SHOTS"/; } || keep() { :; }

. scripts/lib/xvfb.sh
xvfb_start 1024x768 || exit 1
failed=0
fail() {
  echo "$1"
  failed=1
}

# NAME [FLAGS...]: starts the game in the menu (once more if the display
# refused it); its process id in $game.
launch() {
  local name="$1"
  shift
  rm -rf "$work/config" "$work/data"
  xvfb_launch "$work/$name.log" env DISPLAY="$display" SDL_VIDEODRIVER=x11 XDG_CONFIG_HOME="$work/config" \
    XDG_STATE_HOME="$work/state" SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 \
    "$build/korvan" --data-dir "$work/data" --mute --seed 7 --scene 1 --width 270 --height 480 "$@"
}
window_of() {  # the game's window id, once it is mapped
  for _ in $(seq 100); do
    local id
    id="$(DISPLAY="$display" xdotool search --onlyvisible --name '^KORVAN$' 2>/dev/null | head -n1)"
    [ -n "$id" ] && echo "$id" && return
    sleep 0.1
  done
}
shoot() {  # WINDOW FILE: the window's pixels as a PPM, cut from the screen's
  # (xwd of the window alone reads its pixels in another channel order)
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(DISPLAY="$display" xdotool getwindowgeometry --shell "$1")"
  DISPLAY="$display" xwd -silent -root | xwdtopnm 2>/dev/null |
    pamcut -left "$X" -top "$Y" -width "$WIDTH" -height "$HEIGHT" 2>/dev/null | pamdepth 255 >"$2" 2>/dev/null
}
stop() {  # NAME: a player's quit by signal; the log must say nothing went wrong
  kill -TERM "$game" 2>/dev/null
  wait "$game"
  local code=$?
  # 143: the game quits by the signal's own exit once it has saved.
  [ "$code" -eq 0 ] || [ "$code" -eq 143 ] || fail "$1: the game exited with $code: $(cat "$work/$1.log")"
}

for backend in gpu cpu auto; do
  flags=()
  [ "$backend" = auto ] || flags=(--renderer "$backend")
  launch "$backend" "${flags[@]}"
  id="$(window_of)"
  [ -n "$id" ] || {
    fail "$backend: no window showed: $(cat "$work/$backend.log")"
    continue
  }
  sleep 3
  shoot "$id" "$work/$backend.ppm"
  want="$backend"
  [ "$backend" = auto ] && want=cpu
  grep -q "Drawing with the $want backend" "$work/$backend.log" ||
    fail "$backend: the log does not say the $want backend draws: $(cat "$work/$backend.log")"
  if [ "$backend" = cpu ]; then
    # The window made larger: the frame is drawn for the new size.
    DISPLAY="$display" xdotool windowsize "$id" 360 640
    sleep 2
    shoot "$id" "$work/cpu-resized.ppm"
  fi
  stop "$backend"
done

# Both pictures the menu (its dark backdrop, the bright title and buttons),
# and alike: the backdrop drifts, a pulse may be caught at another moment,
# but the two backends draw the same frame within a few levels.
python3 - "$work" <<'PY' || failed=1
import sys

def read_ppm(path):
    data = open(path, "rb").read()
    fields, i = [], 0
    while len(fields) < 4:
        while data[i:i + 1].isspace():
            i += 1
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[i + 1:i + 1 + w * h * 3]

work = sys.argv[1]
ok = True
shots = {}
for name in ("gpu", "cpu", "auto", "cpu-resized"):
    try:
        shots[name] = read_ppm(f"{work}/{name}.ppm")
    except (OSError, ValueError, IndexError):
        print(f"{name}: no picture of the window")
        ok = False
for name, (w, h, px) in shots.items():
    n = w * h
    dark = sum(1 for k in range(0, n * 3, 3) if px[k] + px[k + 1] + px[k + 2] < 120)
    bright = sum(1 for k in range(0, n * 3, 3) if px[k] + px[k + 1] + px[k + 2] > 450)
    if not (dark > n // 2 and bright > n // 100):
        print(f"{name}: {w}x{h} does not look like the menu ({dark} dark, {bright} bright pixels)")
        ok = False
if "cpu-resized" in shots and shots["cpu-resized"][:2] != (360, 640):
    print(f"cpu-resized: the window is {shots['cpu-resized'][:2]}, not 360x640")
    ok = False
elif "cpu-resized" in shots:
    # The new part of the window drawn too: its lower right corner is the
    # menu's backdrop, not left black or holding the old frame's edge.
    w, h, px = shots["cpu-resized"]
    lower = [px[3 * (y * w + x) + c] for y in range(500, 640) for x in range(280, 360) for c in range(3)]
    if sum(lower) == 0:
        print("cpu-resized: the area the resize added was never drawn")
        ok = False
def blocks(w, h, px, b=10):
    """The mean colour of each b x b block."""
    out = []
    for by in range(h // b):
        for bx in range(w // b):
            s = [0, 0, 0]
            for y in range(by * b, by * b + b):
                row = 3 * (y * w + bx * b)
                for k in range(row, row + 3 * b, 3):
                    s[0] += px[k]
                    s[1] += px[k + 1]
                    s[2] += px[k + 2]
            out.append([v / (b * b) for v in s])
    return out

# Compared by blocks of 10x10 pixels: the menu's planet, particles and the
# selected button's pulse move between two launches, and the GPU's filtered
# text edges part from the CPU's by a few levels. Measured on Xvfb: about 1 %
# of blocks apart by more than 16 levels between two launches of one
# backend, 6 to 7 % between the two; a blank, misplaced, mis-scaled or
# channel-swapped picture parts in nearly all.
if "gpu" in shots and "cpu" in shots and shots["gpu"][:2] == shots["cpu"][:2]:
    a, b = blocks(*shots["gpu"]), blocks(*shots["cpu"])
    apart = sum(1 for p, q in zip(a, b) if max(abs(p[c] - q[c]) for c in range(3)) > 16)
    if apart > len(a) // 5:
        print(f"gpu and cpu windows differ in {apart} of {len(a)} blocks")
        ok = False
    else:
        print(f"gpu and cpu windows: {apart} of {len(a)} blocks apart by more than 16 levels")
elif "gpu" in shots and "cpu" in shots:
    print(f"gpu {shots['gpu'][:2]} and cpu {shots['cpu'][:2]} windows are not the same size")
    ok = False
sys.exit(0 if ok else 1)
PY
keep
[ "$failed" -eq 0 ] && echo "both backends drew the window"
exit "$failed"
