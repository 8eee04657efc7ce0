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
# upstream source with Debian's patches applied), for the parts of the web
# build that compile a library of theirs to WebAssembly. The deb-src entries
# are made from the machine's own deb entries in a private apt folder, for
# this call only: the machine's apt configuration is not changed. A package
# fetched before is kept.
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
        (cd "$apt/download" && apt-get "${opts[@]}" source --download-only "$name" >/dev/null) || return 1
        local dsc
        dsc=$(ls "$apt/download/${name}"_*.dsc | head -n 1) || return 1
        rm -rf "$dest/$name.part"
        dpkg-source --no-check -x "$dsc" "$dest/$name.part" >/dev/null || return 1
        mv "$dest/$name.part" "$dest/$name" || return 1
    done
    # dpkg-source leaves copies of the tarballs beside what it unpacked.
    rm -f "$dest"/*.orig.tar.* "$dest"/*.debian.tar.* "$dest"/*.dsc
    rm -rf "$apt"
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
