# Sourced by scripts/windows-test: the zip and the installer in a Wine
# prefix of their own, made fresh for a user called Jürgen, with no search
# path to the build's DLLs: a program finds only what is beside it or part
# of Windows. Uses native, work, limit, fail and same_results from the
# script and same_output.sh.

# The Wine prefix, its drive C:, the user's folders there and the runner.
fresh_prefix() {
    export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    # The user's name and folders are not ASCII; the prefix's folders link
    # to nothing of this machine's (Wine links Desktop and the like to HOME).
    export USER='Jürgen' LOGNAME='Jürgen' HOME=$work/home
    unset WINEPATH DISPLAY WAYLAND_DISPLAY
    mkdir -p "$HOME"
    wine=/usr/lib/wine/wine64
    limit 120 "$wine" wineboot -i >/dev/null 2>&1
    limit 60 /usr/lib/wine/wineserver -w
    drive_c=$WINEPREFIX/drive_c
    profile="$drive_c/users/$USER"
    [ -d "$profile/AppData/Roaming" ] || fail "the Wine prefix has no profile for $USER"
    echo "   C:\\users\\$USER"
}

# Runs a Windows program (its Windows path) under the test's prefix from
# this machine's folder DIR: standard output to DIR.out, error to DIR.err;
# its exit code.
#   run_in DIR 'C:\...\program.exe' ARGS...
run_in() {
    local dir=$1
    shift
    mkdir -p "$dir"
    local code=0
    (cd "$dir" && limit 300 "$wine" "$@" >"$dir.out" 2>"$dir.err") || code=$?
    return "$code"
}

# This machine's pillars-snap in DIR, for what the packaged one must give.
native_in() {
    local dir=$1
    shift
    mkdir -p "$dir"
    (cd "$dir" && limit 300 "$native/pillars-snap" --data "$native" "$@" >"$dir.out" 2>"$dir.err") || true
}

# The packaged pillars-snap.exe (the Windows path EXE), run from a folder
# of its own that holds no data files, finds the data, the levels and the
# map's font where it is installed and draws what pillars-snap draws.
check_packaged_snap() {
    local what=$1 exe=$2
    local run=$work/$what/snap reference=$work/$what/reference
    native_in "$reference" --level maze --keys "up*12 left*9 up*4" --png png --map map --sums sums.txt
    run_in "$run" "$exe" --level maze --keys "up*12 left*9 up*4" --png png --map map --sums sums.txt ||
        fail "$what: pillars-snap.exe ended with $?: $(cat "$run.err")"
    diff -r "$reference" "$run" >/dev/null || fail "$what: pillars-snap.exe drew other files than pillars-snap"
    cmp -s "$reference.out" "$run.out" || fail "$what: pillars-snap.exe wrote another console output"
    # It says where it found the data files.
    grep -q "texlib3.raw and 3.pal are not in this folder: running in " "$run.err" ||
        fail "$what: pillars-snap.exe did not say where it ran: $(cat "$run.err")"
    echo "   $what: pillars-snap.exe from another folder: the same frames, map and sums; $(tr -d '\r' <"$run.err" | head -n 1)"
}

# The packaged pillars-level.exe lists our levels; pillars-textures.exe
# unpacks the data files beside it as pillars-textures does.
check_packaged_tools() {
    local what=$1 folder=$2
    local run=$work/$what/level
    run_in "$run" "$folder\\pillars-level.exe" list || fail "$what: pillars-level.exe list: $(cat "$run.err")"
    [ "$(tr -d '\r' <"$run.out")" = "$(printf 'gallery\nhall\nmaze')" ] ||
        fail "$what: pillars-level.exe lists $(tr '\n' ' ' <"$run.out")"
    local unpacked=$work/$what/unpack reference=$work/$what/unpack-reference
    run_in "$unpacked" "$folder\\pillars-textures.exe" unpack "$folder" -o . ||
        fail "$what: pillars-textures.exe unpack: $(cat "$unpacked.err")"
    mkdir -p "$reference"
    (cd "$reference" && "$native/pillars-textures" unpack "$native" -o . >/dev/null)
    diff -r "$reference" "$unpacked" >/dev/null || fail "$what: pillars-textures.exe unpacked other pictures"
    echo "   $what: pillars-level.exe lists our levels, pillars-textures.exe unpacks the data files as here"
}

# Every DLL beside the programs, and the font, is listed in
# licences/README.txt with the source package it comes from, whose
# copyright and licences are there too.
check_licences() {
    local stage=$1
    local listing dlls
    listing=$(sed '1,/^$/d' "$stage/licences/README.txt")
    dlls=$(cd "$stage" && find . -maxdepth 1 -name '*.dll' -printf '%f\n' | sort)
    [ "$dlls" = "$(echo "$listing" | awk '$1 ~ /\.dll$/ {print $1}' | sort)" ] ||
        fail "licences/README.txt does not name the DLLs beside the programs"
    local font
    for font in DejaVuSans.ttf DejaVuSans-Bold.ttf; do
        [ -f "$stage/$font" ] || fail "no $font beside the programs"
        echo "$listing" | grep -q "^$font " || fail "the licence of $font is not listed"
    done
    local file name
    while read -r file name; do
        [ -s "$stage/licences/$name.txt" ] || fail "no licence text for $file"
    done <<<"$listing"
    echo "   $(echo "$dlls" | wc -l) DLLs and the font, each with its licence: $(echo "$dlls" | tr '\n' ' ')"
}

zip_cases() {
    local zip=$1
    check_licences "$windows_root/dist/$(basename "$zip" .zip)"
    # Unpacked into a folder whose name is not ASCII either.
    local into="$profile/Spiele für Jürgen"
    mkdir -p "$into"
    unzip -q "$zip" -d "$into"
    local top
    top=$(basename "$zip" .zip)
    zip_folder="C:\\users\\$USER\\Spiele für Jürgen\\$top"
    [ -f "$into/$top/pillars.exe" ] || fail "the zip holds no $top/pillars.exe"
    check_packaged_snap zip "$zip_folder\\pillars-snap.exe"
    check_packaged_tools zip "$zip_folder"
}

installer_cases() {
    local setup=$1
    limit 120 "$wine" "$setup" /S
    limit 60 /usr/lib/wine/wineserver -w
    installed="$drive_c/Program Files/Pillars"
    installed_folder='C:\Program Files\Pillars'
    diff <(cd "$windows_root/dist/pillars-$version-windows-x64" && find . -type f | sort) \
        <(cd "$installed" && find . -type f ! -name uninstall.exe | sort) ||
        fail "the installer put other files in place than the zip holds"
    [ -f "$installed/uninstall.exe" ] || fail "no uninstaller"
    shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Pillars.lnk"
    [ -f "$shortcut" ] || fail "no Start-menu entry"
    grep -q 'Uninstall\\\\pillars' "$WINEPREFIX/system.reg" || fail "no entry in the list of installed programs"
    echo "   installed: the files of the zip, the uninstaller, the Start-menu entry, the uninstall entry"
    check_packaged_snap installed "$installed_folder\\pillars-snap.exe"
    check_packaged_tools installed "$installed_folder"
    # A pillars-snap.exe elsewhere, with its DLLs but no data files beside
    # it, finds the installed folder's (the list of installed programs
    # names it).
    local copy="$profile/copy"
    mkdir -p "$copy"
    cp "$installed"/*.exe "$installed"/*.dll "$copy/"
    rm "$copy/uninstall.exe"
    check_packaged_snap elsewhere "C:\\users\\$USER\\copy\\pillars-snap.exe"
    grep -q "running in C:\\\\Program Files\\\\Pillars" "$work/elsewhere/snap.err" ||
        fail "the copy did not run in the installed folder: $(cat "$work/elsewhere/snap.err")"
}

uninstall_cases() {
    limit 120 "$wine" "$installed_folder\\uninstall.exe" /S
    limit 60 /usr/lib/wine/wineserver -w
    # The uninstaller runs from a copy of itself, which Wine ends with the rest.
    [ ! -e "$installed" ] || fail "left behind: $(cd "$installed" && find . | tr '\n' ' ')"
    [ ! -e "$shortcut" ] || fail "the Start-menu entry is left"
    ! grep -q 'Uninstall\\\\pillars' "$WINEPREFIX/system.reg" || fail "the uninstall entry is left"
    echo "   nothing left: no files, no Start-menu entry, no uninstall entry"
}
