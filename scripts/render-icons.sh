#!/usr/bin/env bash
# Renders the toolbar and card icons from their SVG sources (resources/icons/*.svg) into
# the PNG files the build ships beside the program (resources/png/*.png, 64 x 64 pixels;
# the program scales them to the size it draws). Run it after changing an icon and commit
# both files; the build itself only copies the PNGs.
#   bash scripts/render-icons.sh
# Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if ! command -v rsvg-convert >/dev/null 2>&1; then
    echo "[tervane] rsvg-convert not found: apt-get install librsvg2-bin" >&2
    exit 1
fi
size=64
mkdir -p "$root/resources/png"
for svg in "$root"/resources/icons/*.svg; do
    name="$(basename "$svg" .svg)"
    rsvg-convert -w "$size" -h "$size" "$svg" -o "$root/resources/png/$name.png"
done
echo "[tervane] rendered $(ls "$root"/resources/icons/*.svg | wc -l) icons into resources/png"
