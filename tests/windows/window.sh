# Sourced by scripts/windows-test, after packages.sh: the installed
# pillars.exe in a window under Xvfb. Its settings in %APPDATA%\pillars
# (no key hint over the picture); the window's pixels are pillars-snap's
# frames, before and after a key; F2 widens it for the map and narrows it
# again; F12 saves the frame into the Pictures folder as pillars-snap --png
# writes it; Escape ends the program with exit code 0.

# The window's pixels as a PNG.
window_shot() {
    xwd -id "$window_id" -silent | /usr/bin/convert xwd:- "$1"
}

# How many pixels of the two pictures differ ("" when they cannot be
# compared: another size).
pixels_apart() {
    /usr/bin/compare -metric AE "$1" "$2" null: 2>&1 || true
}

# Waits (up to 30 s) until the window shows the reference picture.
wait_for_picture() {
    local reference=$1 shot=$2
    local tries
    for tries in $(seq 1 60); do
        window_shot "$shot"
        [ "$(pixels_apart "$shot" "$reference")" = 0 ] && return 0
        sleep 0.5
    done
    fail "the window does not show $(basename "$reference"): $(pixels_apart "$shot" "$reference") pixels differ ($shot)"
}

window_width() {
    xdotool getwindowgeometry "$window_id" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p'
}

wait_for_width() {
    local wanted=$1 tries
    for tries in $(seq 1 60); do
        [ "$(window_width)" "$2" "$wanted" ] && return 0
        sleep 0.5
    done
    fail "the window's width stays $(window_width), not $2 $wanted"
}

start_xvfb() {
    local displays=$work/window/display
    Xvfb -displayfd 9 -screen 0 1600x1000x24 -nolisten tcp 9>"$displays" >/dev/null 2>&1 &
    xvfb_pid=$!
    local tries
    for tries in $(seq 1 100); do
        [ -s "$displays" ] && break
        sleep 0.1
    done
    [ -s "$displays" ] || fail "Xvfb did not start"
    export DISPLAY=":$(cat "$displays")"
}

window_cases() {
    local dir=$work/window
    mkdir -p "$dir/shots"
    # The frames the window must show, from this machine's pillars-snap.
    native_in "$dir/reference" --keys "up" --png png
    local first=$dir/reference/png/frame-0000.png second=$dir/reference/png/frame-0001.png
    # The settings file where Windows keeps programs' settings.
    mkdir -p "$profile/AppData/Roaming/pillars"
    printf 'hint = no\r\nscale = 1\r\n' >"$profile/AppData/Roaming/pillars/pillars.conf"
    start_xvfb
    # Wine's session so far had no display: a new one, which has.
    /usr/lib/wine/wineserver -k || true
    limit 60 /usr/lib/wine/wineserver -w
    local code=0
    (cd "$dir" && SDL_RENDER_DRIVER=software limit 300 "$wine" "$installed_folder\\pillars.exe" \
        >"$dir/pillars.out" 2>"$dir/pillars.err") &
    local pillars=$!
    window_id=$(limit 60 xdotool search --sync --name '^pillars$' | head -n 1) || fail "no window of pillars.exe"
    wait_for_picture "$first" "$dir/shots/start.png"
    echo "   the window shows pillars-snap's first frame"
    xdotool key --window "$window_id" Up 2>/dev/null
    wait_for_picture "$second" "$dir/shots/up.png"
    echo "   after Up, its second"
    local narrow
    narrow=$(window_width)
    xdotool key --window "$window_id" F2 2>/dev/null
    wait_for_width "$narrow" -gt
    window_shot "$dir/shots/map.png"
    /usr/bin/convert "$dir/shots/map.png" -crop "${narrow}x480+0+0" +repage "$dir/shots/map-picture.png"
    [ "$(pixels_apart "$dir/shots/map-picture.png" "$second")" = 0 ] || fail "with the map pane the picture changed"
    echo "   F2: $(window_width) pixels wide with the map pane, the picture as it was"
    xdotool key --window "$window_id" F2 2>/dev/null
    wait_for_width "$narrow" -eq
    xdotool key --window "$window_id" F12 2>/dev/null
    local saved="$profile/Pictures/pillars-0001.png" tries
    for tries in $(seq 1 60); do
        [ -f "$saved" ] && break
        sleep 0.5
    done
    cmp -s "$saved" "$second" || fail "F12 saved no picture, or another than pillars-snap's, as $saved"
    echo "   F12: C:\\users\\$USER\\Pictures\\pillars-0001.png, pillars-snap's frame byte for byte"
    xdotool key --window "$window_id" Escape 2>/dev/null
    wait "$pillars" || code=$?
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    unset DISPLAY
    [ "$code" -eq 0 ] || fail "Escape ended pillars.exe with exit code $code: $(cat "$dir/pillars.err")"
    grep -qF "pillars: screenshot saved as C:\\users\\$USER\\Pictures\\pillars-0001.png" "$dir/pillars.err" ||
        fail "pillars.exe did not say where F12 saved: $(cat "$dir/pillars.err")"
    echo "   Escape: exit code 0; $(tr -d '\r' <"$dir/pillars.err" | grep 'saved as' | head -n 1)"
}
