#!/usr/bin/env bash
# The browser build of KORVAN (WebAssembly, through Debian's Emscripten).
#   scripts/web.sh          installs what it needs, builds, serves on 127.0.0.1:8080
#   scripts/web.sh deps     only the libraries, from Debian's sources, once
#   scripts/web.sh build    deps, then build/web/korvan.{js,wasm,data} and the page
#   scripts/web.sh serve [PORT]   build, then serve with the isolation headers
#   scripts/web.sh test     build, then the browser tests (tests/web/)
#   scripts/web.sh bench    build, then the browser figures (tests/web/bench.mjs)
# The libraries (SDL2, Box2D, FreeType, SDL2_ttf, SDL2_image, SQLite, libmd)
# are built from `apt-get source` into build/web-deps/<key>/, keyed by their
# Debian versions, Emscripten's version and this script's recipe, so a second
# run skips them. Set KORVAN_WEB_JOBS to change the parallelism (default 6).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${KORVAN_WEB_JOBS:-6}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Debian's Emscripten is configured with a frozen, read-only cache. It needs a
# writable one (any text in EM_FROZEN_CACHE counts as true, so it is emptied),
# and finds its JavaScript helpers (acorn) through Debian's node folder.
web_env() {
  local emver
  emver="$(emcc -dumpversion 2>/dev/null || echo unknown)"
  export EM_FROZEN_CACHE=""
  export EM_CACHE="$ROOT/build/web-deps/emcache-$emver"
  export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
  if [ ! -f "$EM_CACHE/.korvan-copied" ]; then
    rm -rf "$EM_CACHE"
    mkdir -p "$(dirname "$EM_CACHE")"
    cp -a /usr/share/emscripten/cache "$EM_CACHE"
    touch "$EM_CACHE/.korvan-copied"
  fi
}

# The source packages and the recipe below; together with their versions they
# make the cache key.
SOURCES=(libsdl2 box2d freetype libsdl2-ttf libsdl2-image sqlite3 libmd)
CFLAGS_WEB="-O2 -pthread -ffp-contract=off -fno-fast-math"

ensure_deb_src() {
  if apt-cache showsrc --only-source libsdl2 2>/dev/null | grep -q '^Version:'; then return; fi
  echo "web.sh: adding deb-src lines for apt-get source"
  local list=/etc/apt/sources.list.d/korvan-deb-src.sources
  {
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources
    fi
  } | $SUDO tee "$list" >/dev/null
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $SUDO tee /etc/apt/sources.list.d/korvan-deb-src.list >/dev/null
  fi
  $SUDO apt-get update -qq
}

src_version() {
  apt-cache showsrc --only-source "$1" | sed -n 's/^Version: //p' | sort -V | tail -1
}

deps_key() {
  local v=""
  for s in "${SOURCES[@]}"; do v+="$s=$(src_version "$s");"; done
  v+="emcc=$(emcc -dumpversion);"
  # The recipe: build_deps and its helpers.
  v+="$(sed -n '/^build_deps()/,/^# (end of the recipe)/p' "$ROOT/scripts/web.sh" | sha256sum | cut -c1-16)"
  echo "$v" | sha256sum | cut -c1-16
}

fetch_source() { # name -> prints the unpacked folder
  local name="$1" dir="$ROOT/build/web-deps/src"
  mkdir -p "$dir"
  local ver
  ver="$(src_version "$name")"
  local upstream="${ver#*:}"
  upstream="${upstream%-*}"
  upstream="${upstream%+dfsg*}"
  local found
  found="$(find "$dir" -maxdepth 1 -type d -name "$name-$upstream*" | head -1)"
  if [ -z "$found" ]; then
    (cd "$dir" && apt-get source -qq --only-source "$name=$ver" >/dev/null 2>&1) \
      || (cd "$dir" && apt-get source -q --only-source "$name=$ver")
    found="$(find "$dir" -maxdepth 1 -type d -name "$name-$upstream*" | head -1)"
  fi
  echo "$found"
}

build_deps() {
  local prefix="$DEPS/prefix"
  mkdir -p "$prefix/lib" "$prefix/include" "$DEPS/build"
  # Header-only libraries come from the system's packages.
  ln -sfn /usr/include/nlohmann "$prefix/include/nlohmann"
  ln -sfn /usr/include/CLI "$prefix/include/CLI"
  CM=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
      -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix"
      "-DCMAKE_C_FLAGS=$CFLAGS_WEB" "-DCMAKE_CXX_FLAGS=$CFLAGS_WEB"
      -DBUILD_SHARED_LIBS=OFF -DCMAKE_POLICY_DEFAULT_CMP0077=NEW)
  # The sources first (apt-get runs one at a time), then the independent
  # builds side by side; their configure steps are slow one by one.
  for s in "${SOURCES[@]}"; do fetch_source "$s" >/dev/null; done
  local pids=()
  { cm_dep sdl2 libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=ON \
      -DSDL_PTHREADS=ON
    # PNG through stb_image, which SDL2_image carries: no libpng to build.
    cm_dep sdl2-image libsdl2-image -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF \
      -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_AVIF=OFF \
      -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_DEPS_SHARED=OFF
  } &
  pids+=($!)
  cm_dep freetype freetype -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON &
  pids+=($!)
  cm_dep box2d box2d -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF &
  pids+=($!)
  sqlite_dep &
  pids+=($!)
  libmd_dep &
  pids+=($!)
  local failed=0
  for p in "${pids[@]}"; do wait "$p" || failed=1; done
  [ "$failed" -eq 0 ] || return 1
  cm_dep sdl2-ttf libsdl2-ttf -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
}

# cm_dep NAME SOURCE FLAGS...: a CMake project, built and installed.
cm_dep() {
  local name="$1" src
  src="$(fetch_source "$2")"
  shift 2
  local log="$DEPS/build/$name.log"
  if ! { emcmake cmake -S "$src" -B "$DEPS/build/$name" "${CM[@]}" "$@" &&
    cmake --build "$DEPS/build/$name" -j"$JOBS" && cmake --install "$DEPS/build/$name"; } >"$log" 2>&1; then
    echo "web.sh: building $name failed; the end of $log:" >&2
    tail -n 30 "$log" >&2
    return 1
  fi
  echo "web.sh: built $name"
}

# SQLite's amalgamation is made from the source tree by its own tools (a
# native build with tclsh), then compiled by emcc as one file.
sqlite_dep() {
  local src b="$DEPS/build/sqlite" prefix="$DEPS/prefix"
  src="$(fetch_source sqlite3)"
  mkdir -p "$b"
  if ! { (cd "$b" && "$src/configure" && make -j"$JOBS" sqlite3.c) &&
    emcc $CFLAGS_WEB -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DQS=0 \
      -c "$b/sqlite3.c" -o "$b/sqlite3.o" && rm -f "$prefix/lib/libsqlite3.a" &&
    emar rcs "$prefix/lib/libsqlite3.a" "$b/sqlite3.o" &&
    cp "$b/sqlite3.h" "$b/sqlite3ext.h" "$prefix/include/"; } >"$b.log" 2>&1; then
    echo "web.sh: building sqlite failed; the end of $b.log:" >&2
    tail -n 30 "$b.log" >&2
    return 1
  fi
  echo "web.sh: built sqlite"
}

# libmd: the SHA-256 of replays, the same library the desktop build links.
# Its autotools scripts predate Emscripten's target name, and its SHA-2 file
# needs no configuration on a little-endian target: compiled as it is.
libmd_dep() {
  local src b="$DEPS/build/libmd" prefix="$DEPS/prefix"
  src="$(fetch_source libmd)"
  mkdir -p "$b"
  : >"$b/config.h"
  # shellcheck disable=SC2086
  if ! { emcc $CFLAGS_WEB -I"$b" -I"$src/include" -c "$src/src/sha2.c" -o "$b/sha2.o" &&
    rm -f "$prefix/lib/libmd.a" && emar rcs "$prefix/lib/libmd.a" "$b/sha2.o" &&
    cp "$src/include/sha2.h" "$prefix/include/"; } >"$b.log" 2>&1; then
    echo "web.sh: building libmd failed; the end of $b.log:" >&2
    tail -n 30 "$b.log" >&2
    return 1
  fi
  echo "web.sh: built libmd"
}
# (end of the recipe)

run_deps() {
  "$ROOT/scripts/install-deps.sh" web
  ensure_deb_src
  web_env
  local key
  key="$(deps_key)"
  DEPS="$ROOT/build/web-deps/$key"
  if [ -f "$DEPS/done" ]; then
    return
  fi
  echo "web.sh: building the libraries for the browser into $DEPS (once)"
  local t0=$SECONDS
  build_deps
  touch "$DEPS/done"
  echo "web.sh: libraries built in $((SECONDS - t0)) s"
}

run_build() {
  run_deps
  local prefix="$DEPS/prefix"
  emcmake cmake -S "$ROOT" -B "$ROOT/build/web" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DKORVAN_TESTS=OFF -DKORVAN_BENCH=OFF >"$ROOT/build/web-configure.log" 2>&1 || {
    tail -n 30 "$ROOT/build/web-configure.log" >&2
    return 1
  }
  cmake --build "$ROOT/build/web" -j"$JOBS" --target korvan
}

run_serve() {
  run_build
  local port="${1:-8080}"
  echo "web.sh: KORVAN on http://127.0.0.1:$port/ (Ctrl+C stops)"
  exec python3 "$ROOT/web/serve.py" --port "$port" --dir "$ROOT/build/web"
}

# The browser tests need a desktop korvan for --verify-replay: the test
# build's when there is one (scripts/test.sh builds it first), else the
# play build's.
run_test() {
  run_build
  local native="${KORVAN_NATIVE:-}"
  if [ -z "$native" ]; then
    native="$ROOT/build/test/korvan"
    if [ ! -x "$native" ]; then
      cmake --preset play >/dev/null
      cmake --build --preset play -j"$JOBS" --target korvan
      native="$ROOT/build/play/korvan"
    fi
  fi
  (cd "$ROOT/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
  (cd "$ROOT/tests/web" && KORVAN_NATIVE="$native" KORVAN_WEB_BUILD="$ROOT/build/web" node --test)
}

# The browser figures of docs/PERFORMANCE.md (60 s of play at a phone's size,
# for each backend the page can draw with).
run_bench() {
  # Only the figures go to the output (scripts/bench.sh keeps it for the page).
  run_build >&2
  (cd "$ROOT/tests/web" && npm ci --no-audit --no-fund --loglevel=error) >&2
  (cd "$ROOT/tests/web" && KORVAN_WEB_BUILD="$ROOT/build/web" node bench.mjs)
}

case "${1:-serve}" in
  deps) run_deps ;;
  build) run_build ;;
  serve) run_serve "${2:-8080}" ;;
  test) run_test ;;
  bench) run_bench ;;
  *)
    echo "usage: $0 [deps|build|serve [PORT]|test|bench]" >&2
    exit 2
    ;;
esac
