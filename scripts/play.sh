#!/usr/bin/env bash
# Sets everything up, builds the optimised game and starts it. Any arguments
# go to the game (see `korvan --help`).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh play
JOBS="$(nproc 2>/dev/null || echo 2)"
cmake --preset play >/dev/null
cmake --build --preset play -j "$JOBS" --target korvan
exec ./build/play/korvan "$@"
