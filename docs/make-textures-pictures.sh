#!/usr/bin/env bash
# Makes the pictures of pillars-textures in docs/textures.md: four pictures
# drawn by ImageMagick (a JPEG, a WebP and two PNGs), packed onto the walls,
# then the sheet that unpack draws and a frame of the walk-through that
# shows three of them.
#
#   bash docs/make-textures-pictures.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
convert=/usr/bin/convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$convert" -size 1600x1200 gradient:'#3f7fd0'-'#ffd9a0' \
    \( -size 1600x1200 xc:none -fill '#2f5d2a' -draw 'ellipse 400,1250 900,420 0,360' \
       -fill '#3f7a35' -draw 'ellipse 1300,1300 900,480 0,360' -fill '#fff3b0' -draw 'circle 1150,380 1150,470' \) \
    -composite -blur 0x2 landscape.jpg
"$convert" -seed 11 -size 1000x1000 plasma:'#1d6f8a'-'#b9e3c6' -blur 0x3 clouds.webp
"$convert" -size 900x1200 gradient:'#ffe27a'-'#a0203c' -function Sinusoid 3,90 -swirl 220 swirl.png
"$convert" -seed 5 -size 1200x800 plasma:'#5a3a1a'-'#d8b27a' -blur 0x1 \
    \( -size 1200x800 pattern:bricks -negate -morphology Dilate Disk:1 -scale 400% \) \
    -compose multiply -composite -crop 1200x800+0+0 +repage bricks.png

mkdir out
"$build/pillars-textures" pack -o out landscape.jpg clouds.webp swirl.png bricks.png
"$build/pillars-textures" unpack out -o out
(cd out && "$build/pillars-snap" --keys "right*12" --png shots >/dev/null)
cd - >/dev/null
cp "$work/out/sheet.png" docs/pillars-textures-sheet.png
cp "$work/out/shots/frame-0012.png" docs/pillars-textures-view.png
