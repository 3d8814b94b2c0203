#!/usr/bin/env bash
# Installs every Debian package KORVAN needs to build, test and play.
# Does nothing when everything is already present. clang-14 and
# libclang-rt-14-dev (its libFuzzer and sanitizer runtimes) build the fuzz
# harnesses (scripts/fuzz.sh).
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git clang-format clang-tidy python3
  clang-14 libclang-rt-14-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev
  libbox2d-dev libopenal-dev
  libsqlite3-dev libpq-dev postgresql
  nlohmann-json3-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fontconfig
  xvfb
)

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
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
