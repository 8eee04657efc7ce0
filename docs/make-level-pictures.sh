#!/usr/bin/env bash
# Makes the pictures of our own levels in docs/levels.md: for each level a
# frame of the walk-through beside the overhead map of that frame, as
# pillars-snap --level --png --map draws them with the data files the
# build draws, put side by side by ImageMagick.
#
#   bash docs/make-level-pictures.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
docs=$(pwd)/docs
build=$(cd "${1:-build}" && pwd)
convert=/usr/bin/convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each level and the keys walked before the frame shown.
views=("hall up*8" "maze up*6 right*10" "gallery left*6 up*4")
for view in "${views[@]}"; do
    read -r level keys <<<"$view"
    (cd "$build" && ./pillars-snap --level "$level" --keys "$keys" --png "$work/$level" --map "$work/$level" >/dev/null)
    last=$(ls "$work/$level"/frame-*.png | tail -n 1)
    "$convert" "$last" "${last/frame-/map-}" +append -strip "$docs/level-$level.png"
done
