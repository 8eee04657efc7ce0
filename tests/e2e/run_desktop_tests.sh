#!/usr/bin/env bash
# End-to-end tests of pillars: the window under Xvfb, the terminal view in
# tmux, and the run with neither a display nor a terminal.
#
# Usage: tests/e2e/run_desktop_tests.sh [BUILD-DIR [GROUP...]]   (default: build,
#        every group; given GROUPs, only those whose names hold one)
#
# Builds nothing: BUILD-DIR must hold pillars and pillars-snap. Needs the
# packages xvfb xdotool x11-apps imagemagick libx11-dev tmux xterm
# fonts-dejavu-core python3 gcc.
# Prints PASS or FAIL for each case; exits non-zero if any failed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
shift || true
# No case can hold up the run for longer than this.
timeout --kill-after=20 600 python3 "$here/desktop_tests.py" "$build" "$@" </dev/null
status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "FAIL  the end-to-end tests timed out"
fi
exit "$status"
