#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what a packager gets:
# the installed programs' --version, the installed game finding its
# achievements under <prefix>/share/korvan (also once the prefix is moved),
# and the desktop entry and AppStream metadata passing their validators.
# Usage: scripts/check-install.sh [BUILD_DIR]   (default build/test)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/test}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
# Nothing of the tester's own configuration is read.
export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/xdg-data"
unset KORVAN_GAMES_CONFIG KORVAN_LINKS_CONFIG KORVAN_DATABASE_URL KORVAN_USER_NAME

fail() {
  echo "check-install: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

version="$(sed -n 's/^project(korvan VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || fail "no version in CMakeLists.txt"
[ "$("$prefix/bin/korvan" --version)" = "korvan $version" ] || fail "korvan --version is not $version"
[ "$("$prefix/bin/korvan-cloud" --version)" = "korvan-cloud $version" ] ||
  fail "korvan-cloud --version is not $version"

# The achievements come from <prefix>/share/korvan/games.json, wherever the
# prefix is: once where it was installed, once moved elsewhere.
games_service() {
  local bin="$1" data="$work/data-$RANDOM"
  local out err
  out="$("$bin" --games-service --data-dir "$data" 2>"$work/stderr")" ||
    fail "$bin --games-service failed: $(cat "$work/stderr")"
  err="$(cat "$work/stderr")"
  [ -z "$err" ] || fail "$bin --games-service printed: $err"
  grep -q "(achievement_amateur)" <<<"$out" || fail "$bin --games-service lists no achievements"
}
games_service "$prefix/bin/korvan"
mv "$prefix" "$work/moved"
games_service "$work/moved/bin/korvan"
mv "$work/moved" "$prefix"

for f in games.json links.json PRIVACY.md; do
  [ -f "$prefix/share/korvan/$f" ] || fail "share/korvan/$f is not installed"
done
for f in share/man/man6/korvan.6 share/man/man6/korvan-cloud.6 share/doc/korvan/LICENSE \
  share/icons/hicolor/scalable/apps/example.korvan.Korvan.svg \
  share/icons/hicolor/256x256/apps/example.korvan.Korvan.png; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done

desktop-file-validate "$prefix"/share/applications/example.korvan.Korvan.desktop
appstreamcli validate --no-net "$prefix"/share/metainfo/example.korvan.Korvan.metainfo.xml
echo "check-install: the installed tree of $build is good"
