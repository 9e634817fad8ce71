#!/usr/bin/env bash
# Renders the application icon (packaging/icons/nimbalight.svg) into the PNG
# sizes of the desktop's hicolor theme, packaging/icons/<N>/nimbalight.png.
# Needs rsvg-convert (librsvg2-bin). Run from anywhere; rewrites the PNGs.
set -euo pipefail
cd "$(dirname "$0")/../packaging/icons"
for size in 16 22 24 32 48 64 128 256 512; do
  mkdir -p "$size"
  rsvg-convert -w "$size" -h "$size" nimbalight.svg -o "$size/nimbalight.png"
done
