#!/bin/sh
# Renders the PNG sizes from the SVG icons; run after changing an SVG and commit the
# results (rsvg-convert comes with Debian's librsvg2-bin).
set -eu
cd "$(dirname "$0")"
for svg in *.svg; do
  id=${svg%.svg}
  for size in 16 24 32 48 64 128 256; do
    mkdir -p "png/${size}x${size}"
    rsvg-convert -w "$size" -h "$size" -o "png/${size}x${size}/$id.png" "$svg"
  done
done
