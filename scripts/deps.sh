# Sourced by the scripts: installs the Debian packages named in "$@" that are
# not installed yet.

# What building the native programs needs: the compiler and make, and the
# Build-Depends of debian/control, the one list of the build's packages
# (CMake, pkg-config and the libraries), less debhelper and the packages
# only the package's own tests need (marked <!nocheck>).
debian_build_depends() {
    local control
    control="$(dirname "${BASH_SOURCE[0]}")/../debian/control"
    awk '/^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, "") }
         on && /^[^ \t]/ && !/^Build-Depends:/ { on = 0 }
         on { print }' "$control" |
        tr ',' '\n' | grep -v '<!nocheck>' | sed 's/([^)]*)//; s/:any//; s/[[:space:]]//g' |
        grep -v -e '^$' -e '^debhelper'
}
mapfile -t build_packages < <(debian_build_depends)
if [ ${#build_packages[@]} -lt 5 ]; then
    echo "scripts/deps.sh: no Build-Depends read from debian/control" >&2
    return 1 2>/dev/null || exit 1
fi
build_packages=(make g++ "${build_packages[@]}")

# What the Windows build needs (scripts/windows): the mingw-w64 toolchain,
# Wine and NSIS, and what the libraries' own builds run.
windows_packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
    wine64 nsis zip cmake ninja-build meson pkg-config make autoconf automake libtool gtk-doc-tools nasm
    dpkg-dev)

install_missing() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    # Another package manager (an automatic upgrade on a fresh machine, say)
    # may hold the lock for a while: wait for it instead of failing.
    local lock=(-o DPkg::Lock::Timeout=900)
    "${sudo[@]}" apt-get "${lock[@]}" update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}

# Fetches Debian's source packages named after DEST into DEST/NAME (the
# upstream source with Debian's patches applied), for the builds that compile
# a library of theirs themselves (the web page's WebAssembly, the Windows
# programs' libraries). The deb-src entries are made from the machine's own
# deb entries in a private apt folder, for this call only: the machine's apt
# configuration is not changed. A package fetched before is kept.
# DEST/NAME/.debian-version holds the source package's version.
#
# Should Debian's own part of a source package be missing from the archive
# while its upstream tarball is there (pixman 0.42.2-1's diff.gz, say), the
# upstream tarball is unpacked alone, with a warning, and
# DEST/NAME/.debian-upstream-only says so: it then has no debian/ folder.
#
#   fetch_debian_source DEST NAME...
fetch_debian_source() {
    local dest=$1
    shift
    mkdir -p "$dest"
    dest=$(cd "$dest" && pwd)
    local name missing=()
    for name in "$@"; do
        [ -d "$dest/$name" ] || missing+=("$name")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    install_missing dpkg-dev
    local apt="$dest/.apt"
    rm -rf "$apt"
    mkdir -p "$apt/parts" "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/download"
    : >"$apt/sources.list"
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && sed 's/^Types: *deb$/Types: deb-src/' "$f" >"$apt/parts/$(basename "$f")"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] && sed -n 's/^deb \(.*\)$/deb-src \1/p' "$f" >>"$apt/sources.list"
    done
    local opts=(-q -o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
        -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache")
    # As root, apt downloads as its own user, who cannot write here.
    [ "$(id -u)" -eq 0 ] && opts+=(-o APT::Sandbox::User=root)
    # Each step may fail on its own (a caller may run without set -e): the
    # function then fails, and a half-unpacked folder of a run that stopped
    # is not in the next one's way.
    apt-get "${opts[@]}" update >/dev/null || return 1
    for name in "${missing[@]}"; do
        local fetched=1
        (cd "$apt/download" && apt-get "${opts[@]}" source --download-only "$name" >/dev/null 2>"$apt/errors") ||
            fetched=0
        local dsc
        dsc=$(ls "$apt/download/${name}"_*.dsc 2>/dev/null | head -n 1)
        [ -n "$dsc" ] || { cat "$apt/errors" >&2; return 1; }
        rm -rf "$dest/$name.part"
        if [ "$fetched" -eq 1 ]; then
            dpkg-source --no-check -x "$dsc" "$dest/$name.part" >/dev/null || return 1
            # dpkg-source leaves copies of the tarballs beside what it unpacked.
            rm -f "$dest"/*.orig.tar.* "$dest"/*.orig-*.tar.* "$dest"/*.debian.tar.* "$dest"/*.diff.gz "$dest"/*.dsc
        else
            unpack_upstream_only "$dsc" "$dest/$name.part" || { cat "$apt/errors" >&2; return 1; }
        fi
        sed -n 's/^Version: *//p' "$dsc" >"$dest/$name.part/.debian-version" || return 1
        mv "$dest/$name.part" "$dest/$name" || return 1
    done
    rm -rf "$apt"
}

# Unpacks the upstream tarball of the source package DSC (which apt has
# fetched and checked beside it) into DIR, without Debian's part, which could
# not be fetched. Fails if the upstream tarball is missing too.
#
#   unpack_upstream_only DSC DIR
unpack_upstream_only() {
    local dsc=$1 dir=$2 orig
    orig=$(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* \(.*\.orig\.tar\.[a-z0-9]*\)$/\1/p' "$dsc" | head -n 1)
    [ -n "$orig" ] && [ -f "$(dirname "$dsc")/$orig" ] || return 1
    echo "Warning: Debian's changes to $(basename "$dsc" .dsc) could not be fetched; using its upstream source alone" >&2
    mkdir -p "$dir" || return 1
    tar -xf "$(dirname "$dsc")/$orig" -C "$dir" --strip-components=1 || return 1
    echo "$orig" >"$dir/.debian-upstream-only"
}

# The libraries the web page's build compiles to WebAssembly from Debian's
# source packages, fetched into DIR/sources (DIR: build-web unless given):
# giflib for its clips, libimagequant for its packing module. Configuring
# the page's build (emcmake cmake) fetches nothing itself.
#
#   fetch_web_sources [DIR]
fetch_web_sources() {
    fetch_debian_source "${1:-build-web}/sources" giflib libimagequant
}
