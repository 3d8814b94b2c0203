#!/usr/bin/env bash
# Installs the Debian packages KORVAN needs, with sudo when not root, and does
# nothing when everything is already present.
#   scripts/install-deps.sh play   what building and playing the game needs
#   scripts/install-deps.sh test   that, and what the tests, the linters, the
#                                  benchmarks, the fuzz harnesses (clang-14 and
#                                  libclang-rt-14-dev, scripts/fuzz.sh), the
#                                  install check (scripts/check-install.sh) and
#                                  the Debian package (scripts/deb.sh) need
#   scripts/install-deps.sh web    what the browser build (scripts/web.sh) and
#                                  its browser tests need: Emscripten, the
#                                  system's Chromium, Node and npm, tclsh for
#                                  SQLite's amalgamation, dpkg-dev for
#                                  `apt-get source`
# Without an argument it installs the test set. A user who is neither root
# nor has sudo is told, in one line, what to install.
set -euo pipefail

PLAY=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev
  libbox2d-dev libopenal-dev
  libsqlite3-dev libpq-dev nlohmann-json3-dev libcli11-dev libmd-dev
  libfontconfig-dev
  fonts-dejavu-core fontconfig fonts-noto-cjk fonts-noto-color-emoji
  git
)
TEST=(
  "${PLAY[@]}"
  git clang-format clang-tidy python3
  clang-14 libclang-rt-14-dev
  postgresql pgbouncer
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb twm openbox x11-apps netpbm xdotool xfonts-base
  locales-all
  desktop-file-utils appstream
  debhelper dpkg-dev fakeroot lintian
)
WEB=(
  build-essential cmake pkg-config git python3
  emscripten chromium nodejs tcl dpkg-dev
  fonts-dejavu-core fonts-noto-cjk python3-fonttools
)

case "${1:-test}" in
  play) PACKAGES=("${PLAY[@]}") ;;
  test) PACKAGES=("${TEST[@]}" "${WEB[@]}") ;;
  web) PACKAGES=("${WEB[@]}") ;;
  *)
    echo "usage: $0 [play|test|web]" >&2
    exit 2
    ;;
esac

# npm comes with some builds of nodejs (which then conflict with Debian's npm
# package); Debian's own nodejs needs the npm package beside it.
case "${1:-test}" in
  test | web)
    if ! command -v npm >/dev/null; then PACKAGES+=(npm); fi
    ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps.sh: as root, run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
