#!/usr/bin/env bash
# Records tests/app/replays/golden.krpl again, on purpose, after a change that
# is meant to change how the game plays (the golden replay test fails until
# then). Plays tests/app/scripts/replay_every_input.txt headless with seed 11
# in the game scene, as the test's recording does.
#   scripts/record-golden-replay.sh [BUILD_DIR]   (default build/test)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$OLDPWD/$build/korvan" \
  --headless --no-draw --scene 2 --seed 11 --data-dir "$work/data" \
  --script "$OLDPWD/tests/app/scripts/replay_every_input.txt" >/dev/null 2>&1)
file=$(ls "$work"/data/replays/*.krpl)
cp "$file" tests/app/replays/golden.krpl
"$build/korvan" --verify-replay tests/app/replays/golden.krpl 2>/dev/null
echo "recorded tests/app/replays/golden.krpl ($(stat -c %s tests/app/replays/golden.krpl) bytes)"
