#!/usr/bin/env bash
# Renders level-xp-editor.svg to the PNG sizes the icon theme installs. The
# PNGs are committed, so the build does not need this; rerun it after editing
# the SVG. Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
bash ../../scripts/install-deps.sh librsvg2-bin
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" --output "level-xp-editor-$size.png" \
        level-xp-editor.svg
    echo "wrote packaging/icons/level-xp-editor-$size.png"
done
