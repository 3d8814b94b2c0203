#!/usr/bin/env bash
# Writes the source tarball of the commit checked out: korvan-VERSION.tar.gz,
# every tracked file of HEAD (git archive) under korvan-VERSION/, plus the
# file korvan-commit naming that commit, so a build from the tarball, which
# has no git, carries the same identity as a build from a clone (the build's
# identity, cmake/build_id.cmake). Local changes are not in it: it is HEAD's.
# Every file's time is the commit's (git archive's own choice), and the
# owners and the gzip header carry nothing of this machine, so the same
# commit always gives the same bytes.
# Usage: scripts/dist.sh [OUT_DIR]   (default build/dist; prints the tarball's path)
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-build/dist}")"
version="$(sed -n 's/^project(korvan VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "dist.sh: no version in CMakeLists.txt" >&2; exit 1; }
git rev-parse --verify -q HEAD >/dev/null || { echo "dist.sh: not a git checkout" >&2; exit 1; }
name="korvan-$version"
epoch="$(git log -1 --format=%ct HEAD)"

mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
git archive --format=tar --prefix="$name/" -o "$work/$name.tar" HEAD
mkdir -p "$work/$name"
git describe --always --abbrev=12 HEAD >"$work/$name/korvan-commit"
tar --append -f "$work/$name.tar" -C "$work" --owner=0 --group=0 --numeric-owner \
  --mtime="@$epoch" --mode=0644 "$name/korvan-commit"
gzip -n -9 <"$work/$name.tar" >"$out/$name.tar.gz"
echo "$out/$name.tar.gz"
