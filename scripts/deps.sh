# Sourced by the scripts: installs the Debian packages named in "$@" that are
# not installed yet.

# What building the native programs needs: the compiler and CMake, SDL2 for
# the window, libchafa for the terminal view, libpng and cairo for pictures
# and the map, and pillars-textures' picture libraries.
build_packages=(cmake make g++ pkg-config libsdl2-dev libpng-dev zlib1g-dev libcairo2-dev libchafa-dev
    libjpeg62-turbo-dev libwebp-dev libimagequant-dev libstb-dev libexif-dev)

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
