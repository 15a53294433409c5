#!/usr/bin/env bash
# Renders the icon files from icons/<brand>/icon.svg with Debian tools (librsvg2-bin, icoutils,
# icnsutils). The results are committed; run this again after changing the artwork:
#   build/render_icons.sh [icon-folder]
set -euo pipefail
dir=${1:-"$(dirname "$0")/../icons/ostrel"}
svg="$dir/icon.svg"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

render() { rsvg-convert --width "$1" --height "$1" --format png "$svg" --output "$2"; }

for size in 16 24 32 48 64 128 256 512; do
  render "$size" "$work/$size.png"
done
cp "$work/32.png" "$dir/32x32.png"
cp "$work/128.png" "$dir/128x128.png"
cp "$work/256.png" "$dir/128x128@2x.png"

# Six images, each stored as PNG (8-bit RGBA) inside the .ico.
icotool --create --output "$dir/icon.ico" \
  --raw="$work/16.png" --raw="$work/24.png" --raw="$work/32.png" \
  --raw="$work/48.png" --raw="$work/64.png" --raw="$work/256.png"

png2icns "$dir/icon.icns" "$work/16.png" "$work/32.png" "$work/48.png" "$work/128.png" \
  "$work/256.png" "$work/512.png" >/dev/null
