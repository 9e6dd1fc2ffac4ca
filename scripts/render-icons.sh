#!/bin/bash
# Renders the program icon's PNG sizes from its SVG (rsvg-convert, package librsvg2-bin).
# The PNGs are kept in the tree, so a build does not need the renderer.
set -euo pipefail
cd "$(dirname "$0")/../data/desktop/icons"
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" org.trovela.Trovela.svg -o "org.trovela.Trovela-$size.png"
done
