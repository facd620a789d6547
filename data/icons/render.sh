#!/bin/sh
# Renders the application icon's PNG sizes from the SVG drawings beside this
# script: quillon-small.svg (drawn on a 16-pixel grid, simpler, so that it
# stays readable) for 16, 22 and 24 pixels, quillon.svg for the rest.
# Needs rsvg-convert (Debian: librsvg2-bin). The PNGs are committed; run this
# again after changing a drawing.
set -eu
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
    if [ "$size" -le 24 ]; then
        drawing=quillon-small.svg
    else
        drawing=quillon.svg
    fi
    mkdir -p "${size}x${size}"
    rsvg-convert --width "$size" --height "$size" --output "${size}x${size}/quillon.png" "$drawing"
done
