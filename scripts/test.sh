#!/usr/bin/env bash
# Sets everything up and runs every test: the sanitizer build (AddressSanitizer
# and UndefinedBehaviorSanitizer) of the whole game, then the engine's tests
# (the preference store's writer thread) and the services' (the games
# store's writer, the cloud database on file and on a PostgreSQL server)
# again under ThreadSanitizer, then short fault tests (fuzzing and kills).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test
# Everything below runs beside a throwaway PostgreSQL server, so every server
# test runs (KORVAN_TEST_PG_URL); the server stops however the run ends.
[[ -n "${KORVAN_TEST_PG_URL:-}" ]] || exec bash scripts/pg-server.sh run bash "$0" "$@"
# The include rule between layers (docs/ARCHITECTURE.md) before anything builds.
bash scripts/check-layers.sh
JOBS="$(nproc 2>/dev/null || echo 2)"

cmake --preset test >/dev/null
bash scripts/lint.sh  # clang-format and clang-tidy, on the compile database just made
cmake --build --preset test -j "$JOBS"
ctest --preset test -j "$JOBS"
# What `cmake --install` gives a packager: the installed programs and files.
bash scripts/check-install.sh build/test

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$JOBS" --target korvan_engine_tests korvan_services_tests
TSAN_OPTIONS="halt_on_error=1" ./build/tsan/tests/korvan_engine_tests --gtest_brief=1
TSAN_OPTIONS="halt_on_error=1" ./build/tsan/tests/korvan_services_tests --gtest_brief=1

# The browser build (its libraries built once into build/web-deps) in the
# system's Chromium; the browser's replay verifies in the test build.
KORVAN_NATIVE="$PWD/build/test/korvan" bash scripts/web.sh test

# Fault tests, short: a few seconds of every fuzz harness (its own clang
# build, build/fuzz) and a handful of SIGKILLs of the test build's game.
# The long runs and their figures are in docs/RELIABILITY.md.
bash scripts/fuzz.sh --seconds "${KORVAN_FUZZ_SECONDS:-5}"
bash scripts/kill-test.sh --binary build/test/korvan --runs "${KORVAN_KILL_RUNS:-12}"
