# Sourced by scripts/windows and scripts/windows-test, after
# scripts/windows-libs.sh: makes the Windows packages from a folder that
# holds the programs and their data files (the zip's top folder, as it
# unpacks): the DLLs they need and the licences of every bundled library go
# in beside them, then the zip and the installer are made from it.
#
#   windows_bundle DIR [DLL...]           programs stripped, DLLs, licences/
#   windows_add_licence DIR FILE "$(windows_package_licence PATH)"
#                                         another bundled file's licence
#   windows_zip DIR ZIP                   ZIP holds DIR's folder
#   windows_installer DIR SETUP VERSION [ICON [NAME EXE ID]]
#                                         dist/windows/installer.nsi

# Where a DLL that is not part of Windows comes from: the library prefix,
# then GCC's and mingw-w64's runtime.
windows_dll_path() {
    echo "$windows_prefix/bin"
    dirname "$("$windows_cxx" -print-file-name=libstdc++-6.dll)"
    echo "/usr/$windows_triplet/lib"
}

# Wine's own builds of Windows' DLLs: a DLL named here (whatever its case)
# is part of Windows and is not bundled.
windows_system_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows

# The DLLs FILE imports, one a line.
windows_imports() {
    "$windows_triplet-objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'
}

# Copies into DIR every DLL that its .exe and .dll files need, and those
# DLLs need in turn, and the DLLs named after DIR (those the programs load
# while they run, which their imports do not list) with theirs; fails on one
# found nowhere.
windows_collect_dlls() {
    local dir=$1
    shift
    local -a queue search
    mapfile -t search < <(windows_dll_path)
    mapfile -t queue < <(find "$dir" -maxdepth 1 -type f \( -iname '*.exe' -o -iname '*.dll' \))
    local loaded
    for loaded in "$@"; do
        queue+=("loaded:$loaded")
    done
    while [ ${#queue[@]} -gt 0 ]; do
        local file=${queue[0]}
        queue=("${queue[@]:1}")
        local dll
        while read -r dll; do
            [ -e "$dir/$dll" ] && continue
            local place found=
            for place in "${search[@]}"; do
                if [ -f "$place/$dll" ]; then
                    found=$place/$dll
                    break
                fi
            done
            if [ -n "$found" ]; then
                cp "$found" "$dir/$dll"
                "$windows_triplet-strip" --strip-unneeded "$dir/$dll"
                queue+=("$dir/$dll")
            elif ! find "$windows_system_dlls" -maxdepth 1 -iname "$dll" | grep -q .; then
                echo "$(basename "$file") needs $dll, which is neither built nor part of Windows" >&2
                return 1
            fi
        done < <(case $file in loaded:*) echo "${file#loaded:}" ;; *) windows_imports "$file" ;; esac)
    done
}

# The Debian source package that the installed file PATH comes from, and
# its copyright file: prints "NAME FILE".
windows_package_licence() {
    local package source
    package=$(dpkg -S "$(realpath "$1")" 2>/dev/null | head -n 1 | cut -d : -f 1) || return 1
    [ -n "$package" ] && [ -f "/usr/share/doc/$package/copyright" ] || return 1
    source=$(dpkg-query -W -f='${source:Package}' "$package")
    echo "${source:-$package} /usr/share/doc/$package/copyright"
}

# The source package a bundled DLL comes from and its Debian copyright file:
# from the prefix's lists for the libraries built here, from dpkg for the
# toolchain's runtime and zlib. Prints "NAME FILE".
windows_dll_licence() {
    local dll=$1 list
    for list in "$windows_prefix"/licences/*.dlls; do
        if grep -qxF "$dll" "$list"; then
            local source
            source=$(basename "$list" .dlls)
            echo "$source $windows_prefix/licences/$source.txt"
            return 0
        fi
    done
    local place
    while read -r place; do
        if [ -f "$place/$dll" ]; then
            windows_package_licence "$place/$dll"
            return
        fi
    done < <(windows_dll_path)
    return 1
}

# Adds to DIR/licences the licence of FILE (NAME in DIR) as NAME FILE lists it.
#   windows_add_licence DIR NAME "SOURCE COPYRIGHT-FILE"
windows_add_licence() {
    local dir=$1 file=$2 name copyright
    read -r name copyright <<<"$3"
    cp "$copyright" "$dir/licences/$name.txt"
    printf '%-24s %s\n' "$file" "$name" >>"$dir/licences/README.txt"
}

# DIR/licences: each bundled library's copyright file, and a list of which
# DLL is which library.
windows_collect_licences() {
    local dir=$1 dll
    mkdir -p "$dir/licences"
    {
        echo "The files beside the programs that come from other projects, and the Debian"
        echo "source packages they are built from; each package's copyright and licences"
        echo "are in the file named after it here."
        echo
    } >"$dir/licences/README.txt"
    for dll in $(cd "$dir" && find . -maxdepth 1 -iname '*.dll' -printf '%f\n' | sort); do
        local entry
        if ! entry=$(windows_dll_licence "$dll"); then
            echo "No licence found for $dll" >&2
            return 1
        fi
        windows_add_licence "$dir" "$dll" "$entry"
    done
}

# The programs without their debugging information, and their DLLs (and
# those named after DIR, which they load while they run) and licences
# beside them.
windows_bundle() {
    local dir=$1 exe
    shift
    while read -r exe; do
        "$windows_triplet-strip" --strip-unneeded "$exe"
    done < <(find "$dir" -maxdepth 1 -type f -iname '*.exe')
    windows_collect_dlls "$dir" "$@"
    windows_collect_licences "$dir"
}

# The zip of DIR, with DIR's own name as its top folder.
windows_zip() {
    local dir=$1 zip
    zip=$(realpath -m "$2")
    rm -f "$zip.part"
    (cd "$(dirname "$dir")" && zip -q -r -X -9 "$zip.part" "$(basename "$dir")")
    mv "$zip.part" "$zip"
}

# NSIS's text for a path: its $ doubled. Names with a double quote are not
# taken.
windows_nsis_text() {
    case $1 in
        *'"'*)
            echo "A file name with a double quote cannot go into the installer: $1" >&2
            return 1
            ;;
    esac
    printf '%s' "${1//\$/\$\$}"
}

# The installer's File lines for DIR's tree, and the uninstaller's Delete
# and RMDir lines for the same files and folders (deepest first).
windows_installer_lists() {
    local dir=$1 files=$2 unfiles=$3
    : >"$files"
    : >"$unfiles"
    local sub file
    while read -r sub; do
        local win=${sub#.}
        win=${win//\//\\}
        echo "SetOutPath \"\$INSTDIR$(windows_nsis_text "$win")\"" >>"$files"
        while read -r file; do
            local name
            name=$(windows_nsis_text "$(basename "$file")")
            echo "File \"$(windows_nsis_text "$(realpath "$dir/$file")")\"" >>"$files"
            echo "Delete \"\$INSTDIR$(windows_nsis_text "$win")\\$name\"" >>"$unfiles"
        done < <(cd "$dir" && find "$sub" -mindepth 1 -maxdepth 1 -type f | sort)
    done < <(cd "$dir" && find . -type d | sort)
    while read -r sub; do
        local win=${sub#.}
        echo "RMDir \"\$INSTDIR$(windows_nsis_text "${win//\//\\}")\"" >>"$unfiles"
    done < <(cd "$dir" && find . -mindepth 1 -type d | sort -r)
}

# The installer of DIR's tree: SETUP, for VERSION, with ICON as the
# installer's and the uninstaller's icon (NSIS's own when it is empty);
# NAME, EXE and ID default to the program's (Pillars, pillars.exe, pillars).
windows_installer() {
    local dir=$1 setup version=$3
    setup=$(realpath -m "$2")
    local lists
    lists=$(mktemp -d)
    windows_installer_lists "$dir" "$lists/files.nsh" "$lists/unfiles.nsh"
    local size
    size=$(du -sk "$dir" | cut -f 1)
    local defines=(-DVERSION="$version" -DOUTFILE="$setup.part" -DFILES="$lists/files.nsh"
        -DUNFILES="$lists/unfiles.nsh" -DSIZE_KB="$size" -DLICENSE="$PWD/LICENSE")
    [ -n "${4:-}" ] && defines+=(-DICON="$(realpath "$4")")
    [ $# -ge 5 ] && defines+=(-DAPP_NAME="$5")
    [ $# -ge 6 ] && defines+=(-DAPP_EXE="$6")
    [ $# -ge 7 ] && defines+=(-DAPP_ID="$7")
    rm -f "$setup.part"
    if ! makensis -V2 -WX -INPUTCHARSET UTF8 "${defines[@]}" dist/windows/installer.nsi; then
        rm -rf "$lists"
        return 1
    fi
    rm -rf "$lists"
    mv "$setup.part" "$setup"
}
