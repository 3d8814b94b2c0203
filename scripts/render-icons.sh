#!/usr/bin/env bash
# Renders the PNG icons from packaging/icons/korvan.svg (needs rsvg-convert,
# from Debian's librsvg2-bin). The PNGs are kept in the tree, so neither building
# nor installing needs it; run this after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")/.."
for size in 16 24 32 48 64 128 256 512; do
  rsvg-convert -w "$size" -h "$size" packaging/icons/korvan.svg \
    -o "packaging/icons/korvan-${size}.png"
done
