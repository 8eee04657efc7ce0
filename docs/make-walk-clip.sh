#!/usr/bin/env bash
# Makes docs/pillars-walk.gif, the clip at the top of the README: a few
# steps towards the pillars, every frame as pillars-snap --gif writes it,
# with the data files the build draws.
#
#   bash docs/make-walk-clip.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
docs=$(pwd)/docs
build=$(cd "${1:-build}" && pwd)
cd "$build"
./pillars-snap --keys "up*7" --rate 7 --gif "$docs/pillars-walk.gif" >/dev/null
