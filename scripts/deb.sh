#!/usr/bin/env bash
# Builds the Debian packages korvan and korvan-cloud from the source tarball
# (scripts/dist.sh: no git, offline) with `dpkg-buildpackage -us -uc -b`,
# checks them with lintian (no error and no warning; what remains is
# explained in debian/*.lintian-overrides), then installs them with apt,
# starts the installed game headless, and removes them, checking that
# nothing is left behind. Needs root (or sudo) for apt; the packages are
# left in build/deb/.
# Usage: scripts/deb.sh [--no-install]    (about 2½ minutes on 15 cores; DEB_JOBS sets the jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
install=1
[ "${1:-}" = "--no-install" ] && install=0

fail() {
  echo "deb.sh: $*" >&2
  exit 1
}

SUDO=""
if [ "$install" = 1 ] && [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || fail "installing the packages needs root or sudo (or give --no-install)"
  SUDO="sudo"
fi

out="$PWD/build/deb"
rm -rf "$out"
mkdir -p "$out"
version="$(dpkg-parsechangelog -l debian/changelog -S Version)"
upstream="${version%-*}"
tarball="$(bash scripts/dist.sh "$out")"
[ "$(basename "$tarball")" = "korvan-$upstream.tar.gz" ] ||
  fail "debian/changelog's version $upstream is not the tarball's $(basename "$tarball")"
mv "$tarball" "$out/korvan_$upstream.orig.tar.gz"
tar -xzf "$out/korvan_$upstream.orig.tar.gz" -C "$out"
src="$out/korvan-$upstream"

jobs="${DEB_JOBS:-$(nproc 2>/dev/null || echo 2)}"
(cd "$src" && dpkg-buildpackage -us -uc -b -j"$jobs") >"$out/build.log" 2>&1 ||
  { tail -n 40 "$out/build.log" >&2; fail "dpkg-buildpackage failed (build/deb/build.log)"; }
arch="$(dpkg --print-architecture)"
changes="$out/korvan_${version}_${arch}.changes"
debs=("$out/korvan_${version}_${arch}.deb" "$out/korvan-cloud_${version}_${arch}.deb")
for d in "${debs[@]}"; do [ -f "$d" ] || fail "$(basename "$d") was not built"; done

# Every tag lintian reports, informational ones too; errors and warnings
# fail (a tag that stays is overridden in debian/*.lintian-overrides, with
# its reason). As root it first says that root is not recommended.
lint=0
lintian --fail-on error,warning --display-info "$changes" >"$out/lintian.log" 2>&1 || lint=$?
grep -v -e '^N:$' -e 'root privileges is not recommended' "$out/lintian.log" || true
[ "$lint" = 0 ] || fail "lintian reports errors or warnings (build/deb/lintian.log)"
echo "deb.sh: built and lintian-clean: ${debs[*]##*/}"
[ "$install" = 1 ] || exit 0

# Install, run, remove. A korvan already installed here is not ours to
# replace.
if dpkg-query -W -f='${Status}' korvan 2>/dev/null | grep -q "install ok installed"; then
  fail "a korvan package is already installed here; remove it first (apt remove korvan korvan-cloud)"
fi
apt_get() { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -qq "$@"; }
trap 'apt_get remove korvan korvan-cloud >/dev/null 2>&1 || true' EXIT
apt_get install "${debs[@]}" >"$out/install.log" 2>&1 ||
  { cat "$out/install.log" >&2; fail "apt install failed"; }
mapfile -t files < <(dpkg -L korvan korvan-cloud | while read -r f; do [ -f "$f" ] && echo "$f"; done)

work="$(mktemp -d)"
[ "$(/usr/games/korvan --version)" = "korvan $upstream" ] || fail "the installed korvan is not $upstream"
[ "$(/usr/games/korvan-cloud --version)" = "korvan-cloud $upstream" ] ||
  fail "the installed korvan-cloud is not $upstream"
HOME="$work" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
  /usr/games/korvan --headless --frames 120 --scene 2 --seed 1 --data-dir "$work/game" \
  >"$work/run.log" 2>&1 || { cat "$work/run.log" >&2; fail "the installed game did not run headless"; }
HOME="$work" XDG_CONFIG_HOME="$work/config" \
  /usr/games/korvan --games-service --data-dir "$work/game" >"$work/games.txt" 2>"$work/games.err" ||
  { cat "$work/games.err" >&2; fail "the installed game's --games-service failed"; }
grep -q "(achievement_amateur)" "$work/games.txt" ||
  fail "the installed game knows no achievements: $(cat "$work/games.err")"
[ -s "$work/game/preferences.sqlite3" ] || fail "the installed game wrote no preferences"
rm -rf "$work"

apt_get remove korvan korvan-cloud >"$out/remove.log" 2>&1 ||
  { cat "$out/remove.log" >&2; fail "apt remove failed"; }
trap - EXIT
for p in korvan korvan-cloud; do
  status="$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || echo not-installed)"
  [ "$status" = "not-installed" ] || fail "$p is left $status after apt remove"
done
for f in "${files[@]}"; do [ ! -e "$f" ] || fail "$f is left after apt remove"; done
[ ! -e /usr/share/games/korvan ] || fail "/usr/share/games/korvan is left after apt remove"
echo "deb.sh: installed, ran headless and removed cleanly: ${debs[*]##*/}"
