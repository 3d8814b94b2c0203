#!/usr/bin/env bash
# Builds the commit checked out twice, in two folders of different names and
# depths, and compares the programs byte for byte: once from the source
# tarball (scripts/dist.sh, no git inside), once from a git clone. The same
# bytes mean that no path of the build is in the programs and that the
# tarball's build carries the same identity as the clone's (the identity is
# in every replay). The builds use the Debian layout (BINDIR games, DATADIR
# share/games), and the first is then checked as installed
# (scripts/check-install.sh). They carry debug information (RelWithDebInfo),
# where a build's folder names hide first. No compiler cache: it would hand
# the second build the first one's objects.
# Usage: scripts/check-reproducible.sh [JOBS]    (about 4 minutes on 6 cores)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${1:-$(nproc 2>/dev/null || echo 2)}"
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
export CCACHE_DISABLE=1

fail() {
  echo "check-reproducible: $*" >&2
  exit 1
}

mkdir -p build
work="$(mktemp -d "$PWD/build/reproducible.XXXXXX")"
trap 'rm -rf "$work"' EXIT

tarball="$(bash scripts/dist.sh "$work/dist")"
mkdir -p "$work/a"
tar -xzf "$tarball" -C "$work/a"
one="$(echo "$work"/a/korvan-*)"
[ -f "$one/korvan-commit" ] || fail "the tarball has no korvan-commit"
[ ! -e "$one/.git" ] || fail "the tarball has a .git"
two="$work/elsewhere/a/deeper/folder/korvan"
mkdir -p "$(dirname "$two")"
git clone -q --no-local . "$two"
git -C "$two" checkout -q "$(git rev-parse HEAD)"

build() {
  cmake -S "$1" -B "$1/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAN_TESTS=OFF -DKORVAN_BENCH=OFF \
    -DCMAKE_INSTALL_BINDIR=games -DCMAKE_INSTALL_DATADIR=share/games >"$1/configure.log" 2>&1 &&
    cmake --build "$1/build" -j "$2" --target korvan korvan-cloud >"$1/build.log" 2>&1 ||
    { tail -n 30 "$1/configure.log" "$1/build.log" >&2; return 1; }
}
half=$(((jobs + 1) / 2))
build "$one" "$half" &
a=$!
build "$two" "$half" &
b=$!
wait "$a" || fail "the tarball's build failed"
wait "$b" || fail "the clone's build failed"

for program in korvan korvan-cloud; do
  if ! cmp -s "$one/build/$program" "$two/build/$program"; then
    echo "check-reproducible: $program differs between $one and $two:" >&2
    diff <(strings "$one/build/$program") <(strings "$two/build/$program") | head -n 20 >&2 || true
    exit 1
  fi
done
for path in "$one" "$two" "$PWD"; do
  ! grep -qF "$path" "$one/build/korvan" || fail "korvan holds the path $path"
done
id="$(grep -o 'korvan [0-9.]* [^"]*' "$one/build/generated/korvan_build_id.h")"
case "$id" in *nogit*) fail "the tarball's build has no identity: $id" ;; esac
echo "check-reproducible: korvan and korvan-cloud are the same bytes from the tarball and a clone ($id)"

bash scripts/check-install.sh "$one/build"
