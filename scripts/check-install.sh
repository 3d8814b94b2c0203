#!/usr/bin/env bash
# Installs a build as a packager would and checks what comes out, at the
# places the build was configured with (CMAKE_INSTALL_BINDIR, DATADIR, ...):
# - into a temporary prefix: the programs' --version, the installed game
#   finding its achievements in the data folder the install wrote (also once
#   the prefix is moved), the man page naming that folder under the prefix
#   the install used and documenting every flag `korvan --help` lists, the
#   desktop entry and the AppStream metadata passing their validators with
#   the same id;
# - staged with DESTDIR for the prefix /usr: every file under the staging
#   folder, the man page naming /usr, and the staged game running with its
#   achievements from there.
# Usage: scripts/check-install.sh [BUILD_DIR]   (default build/test)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/test}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Nothing of the tester's own configuration is read.
export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/xdg-data"
unset KORVAN_GAMES_CONFIG KORVAN_LINKS_CONFIG KORVAN_DATABASE_URL KORVAN_USER_NAME DESTDIR

fail() {
  echo "check-install: $*" >&2
  exit 1
}

# The layout the build was configured with; GNUInstallDirs leaves DATADIR
# empty in the cache when it is the default (DATAROOTDIR).
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
[ -f "$build/CMakeCache.txt" ] || fail "$build is not a configured build folder"
bindir="$(cached CMAKE_INSTALL_BINDIR)"
datarootdir="$(cached CMAKE_INSTALL_DATAROOTDIR)"
datadir="$(cached CMAKE_INSTALL_DATADIR)"
mandir="$(cached CMAKE_INSTALL_MANDIR)"
app_id="$(cached KORVAN_APP_ID)"
datadir="${datadir:-$datarootdir}"
mandir="${mandir:-$datarootdir/man}"
for v in bindir datarootdir app_id; do [ -n "${!v}" ] || fail "no $v in $build/CMakeCache.txt"; done

version="$(sed -n 's/^project(korvan VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || fail "no version in CMakeLists.txt"

# The achievements come from DATADIR/korvan/games.json under the prefix.
games_service() {
  local bin="$1" data="$work/data-$RANDOM"
  local out err
  out="$("$bin" --games-service --data-dir "$data" 2>"$work/stderr")" ||
    fail "$bin --games-service failed: $(cat "$work/stderr")"
  err="$(cat "$work/stderr")"
  [ -z "$err" ] || fail "$bin --games-service printed: $err"
  grep -q "(achievement_amateur)" <<<"$out" || fail "$bin --games-service lists no achievements"
}

# The man page's FILES section names the data folder under `prefix`.
man_names() {
  local page="$1" prefix="$2"
  grep -qF "$prefix/$datadir/korvan/" "$page" || fail "$page does not name $prefix/$datadir/korvan/"
  ! grep -q "@KORVAN_" "$page" || fail "$page has a placeholder left: $(grep -o '@KORVAN_[A-Z_]*@' "$page")"
}

# --- into a prefix ---
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
[ "$("$prefix/$bindir/korvan" --version)" = "korvan $version" ] || fail "korvan --version is not $version"
[ "$("$prefix/$bindir/korvan-cloud" --version)" = "korvan-cloud $version" ] ||
  fail "korvan-cloud --version is not $version"
for f in games.json links.json PRIVACY.md; do
  [ -f "$prefix/$datadir/korvan/$f" ] || fail "$datadir/korvan/$f is not installed"
done
for f in "$mandir/man6/korvan.6" "$mandir/man6/korvan-cloud.6" "$datarootdir/doc/korvan/LICENSE" \
  "$datarootdir/icons/hicolor/scalable/apps/$app_id.svg" \
  "$datarootdir/icons/hicolor/256x256/apps/$app_id.png"; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
games_service "$prefix/$bindir/korvan"
mv "$prefix" "$work/moved"
games_service "$work/moved/$bindir/korvan"
mv "$work/moved" "$prefix"

page="$prefix/$mandir/man6/korvan.6"
man_names "$page" "$prefix"
# Every flag the program takes has its entry in the page (written \-\-flag).
while read -r flag; do
  grep -qF -- "$(sed 's/-/\\-/g' <<<"$flag")" "$page" || fail "korvan.6 does not document $flag"
done < <("$prefix/$bindir/korvan" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
man -l "$page" >/dev/null 2>"$work/man.err" || fail "man cannot read korvan.6: $(cat "$work/man.err")"

desktop="$prefix/$datarootdir/applications/$app_id.desktop"
metainfo="$prefix/$datarootdir/metainfo/$app_id.metainfo.xml"
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" ||
  fail "appstreamcli: $(cat "$work/appstream.log")"
grep -qF "<id>$app_id</id>" "$metainfo" || fail "the metainfo's id is not $app_id"
grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $app_id.desktop"
grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry's icon is not $app_id"

# --- staged with DESTDIR, for /usr ---
stage="$work/stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
[ -x "$stage/usr/$bindir/korvan" ] || fail "DESTDIR: usr/$bindir/korvan is not staged"
[ -f "$stage/usr/$datadir/korvan/games.json" ] || fail "DESTDIR: usr/$datadir/korvan is not staged"
man_names "$stage/usr/$mandir/man6/korvan.6" /usr
games_service "$stage/usr/$bindir/korvan"

echo "check-install: the installed tree of $build is good ($bindir, $datadir)"
