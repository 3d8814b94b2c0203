#!/usr/bin/env bash
# The tree's hygiene: every tracked .cpp/.h is clang-formatted, and clang-tidy
# (the checks in .clang-tidy) finds nothing in any translation unit of the test
# build. Reads the test build's compile database, so run it after
# `cmake --preset test`. Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${BUILD_DIR:-build/test}"
JOBS="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
start=$SECONDS

if [ ! -f "$BUILD_DIR/compile_commands.json" ]; then
  echo "lint: no $BUILD_DIR/compile_commands.json; run cmake --preset test first" >&2
  exit 1
fi

if ! git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run -Werror; then
  echo "lint: not clang-formatted (clang-format -i the files above)" >&2
  exit 1
fi
echo "lint: clang-format clean after $((SECONDS - start)) s"

# Headers the build writes (the build's identity) must exist before any unit
# that includes them is read.
cmake --build "$BUILD_DIR" --target korvan_build_id >/dev/null

# The project's own translation units, as the compile database lists them.
mapfile -t units < <(python3 - "$BUILD_DIR/compile_commands.json" "$PWD" <<'PY'
import json, os, sys
root = sys.argv[2]
for entry in json.load(open(sys.argv[1])):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if os.path.relpath(path, root).split(os.sep)[0] in ("engine", "services", "game", "app", "tests", "bench"):
        print(path)
PY
)

# One clang-tidy per unit, JOBS at a time; a unit's output is printed only
# when it has findings, and whole, so parallel runs do not interleave.
# GCC-only flags of the compile database (-Wno-restrict) are not clang's.
tidy_one='out="$(clang-tidy -p "$0" --quiet --extra-arg=-Wno-unknown-warning-option "$1" 2>&1)" || { printf "%s\n" "$out" >&2; exit 1; }'
if ! printf '%s\0' "${units[@]}" | xargs -0 -r -n 1 -P "$JOBS" bash -c "$tidy_one" "$BUILD_DIR"; then
  echo "lint: clang-tidy found the problems above" >&2
  exit 1
fi
echo "lint: clang-tidy clean over ${#units[@]} translation units on $JOBS jobs; lint took $((SECONDS - start)) s"
