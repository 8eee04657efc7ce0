# Sourced by scripts/windows: builds the libraries of the Windows programs
# with mingw-w64 from Debian's source packages, into the prefix
# build-windows/prefix (DLLs in bin/, import libraries, headers, pkg-config
# and CMake files as their own builds install them). Needs scripts/deps.sh.
#
# Each library is built in build-windows/libs/NAME from a fresh copy of its
# source, installed into a folder of its own and only then copied into the
# prefix; of a finished build only its log, build.log, is kept there. The
# prefix's .stamps/NAME, written last, holds the key of what was built: the
# source package's version, the recipe (the shell functions that build it),
# the toolchain's packages, the toolchain file, the project's files it
# compiles in (windows_project_files) and the keys of the libraries it is
# built on. A library whose stamp holds its key is not built
# again; one whose build stopped half-way has no stamp and is built again
# from scratch.
# The prefix's licences/ keeps each library's debian/copyright and the DLLs
# it installed, for the packages.

windows_triplet=x86_64-w64-mingw32
windows_cc=$windows_triplet-gcc-posix
windows_cxx=$windows_triplet-g++-posix
windows_project=$PWD
windows_root=$PWD/build-windows
windows_prefix=$windows_root/prefix
windows_sources=$windows_root/sources
windows_work=$windows_root/libs
windows_toolchain=$PWD/cmake/mingw-w64.cmake
windows_jobs=${PILLARS_WINDOWS_JOBS:-$(nproc)}

# The packages whose versions are part of every library's key: the
# compilers, mingw-w64's headers and runtime, zlib.
windows_toolchain_packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
    libz-mingw-w64-dev)

# The libraries in build order: NAME SOURCE-PACKAGE [LIBRARIES IT IS BUILT ON].
# zlib is Debian's own build (libz-mingw-w64-dev); the terminal view's
# libraries are not part of the Windows programs.
windows_libraries=(
    "libpng libpng1.6"
    "libjpeg libjpeg-turbo"
    "libwebp libwebp"
    "sdl2 libsdl2"
    "freetype freetype libpng"
    "giflib giflib"
    "imagequant libimagequant"
    "stb libstb"
    "exif libexif"
    "pixman pixman"
    "cairo cairo pixman freetype libpng"
    "nettle nettle"
)

# What the unit tests of the Windows build are built on (scripts/windows-test),
# beside the programs' libraries: GoogleTest.
windows_test_libraries=(
    "googletest googletest"
)

# Builds every library that is not built yet, or was built from another
# version or recipe: the programs' (windows_libraries), or those of the
# list named (build_windows_libraries windows_test_libraries).
build_windows_libraries() {
    local -n list=${1:-windows_libraries}
    local entry sources=()
    for entry in "${list[@]}"; do
        read -r -a words <<<"$entry"
        sources+=("${words[1]}")
    done
    fetch_debian_source "$windows_sources" "${sources[@]}"
    mkdir -p "$windows_prefix/.stamps" "$windows_prefix/licences"
    for entry in "${list[@]}"; do
        read -r -a words <<<"$entry"
        windows_library "${words[@]}"
    done
}

# The project's own files that a library's recipe compiles into it.
windows_project_files() {
    case $1 in
        imagequant) echo packing/merge_qsort.h packing/merge_qsort.c ;;
    esac
}

# The key of library NAME (from SOURCE, on the libraries DEPS...).
windows_library_key() {
    local name=$1 source=$2 dep file
    shift 2
    {
        cat "$windows_sources/$source/.debian-version"
        declare -f "windows_build_$name" windows_cmake windows_configure windows_dll windows_meson_cross
        for file in $(windows_project_files "$name"); do
            cat "$windows_project/$file"
        done
        dpkg-query -W "${windows_toolchain_packages[@]}"
        cat "$windows_toolchain"
        echo "$windows_prefix"
        for dep in "$@"; do
            cat "$windows_prefix/.stamps/$dep"
        done
    } | sha256sum | cut -d ' ' -f 1
}

windows_library() {
    local name=$1 source=$2
    local stamp=$windows_prefix/.stamps/$name key
    key=$(windows_library_key "$@")
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ]; then
        return 0
    fi
    echo "Building $name for Windows ($(cat "$windows_sources/$source/.debian-version"))"
    rm -f "$stamp"
    local dir=$windows_work/$name
    rm -rf "$dir"
    mkdir -p "$dir/build" "$dir/dest"
    cp -a "$windows_sources/$source" "$dir/src"
    local log=$dir/build.log
    local start=$SECONDS
    # Started in the background and waited for, so that the recipe stops at
    # its first failing command (a condition would switch that off).
    local rc=0
    (
        set -euo pipefail
        cd "$dir/build"
        "windows_build_$name" "$dir/src" "$dir/dest"
    ) >"$log" 2>&1 &
    wait $! || rc=$?
    if [ "$rc" -ne 0 ]; then
        tail -n 40 "$log" >&2
        echo "Building $name for Windows failed; its log is $log" >&2
        return 1
    fi
    windows_install_stage "$name" "$source" "$dir/dest$windows_prefix"
    echo "$key" >"$stamp.part"
    mv "$stamp.part" "$stamp"
    # Only the log is kept: the prefix has all that was built.
    rm -rf "$dir/src" "$dir/build" "$dir/dest"
    echo "  $name: $((SECONDS - start)) s"
}

# Copies a library's installed files into the prefix (without libtool's .la
# files, which only name the build's folders), with its licence and the list
# of the DLLs it brought. The files an earlier build of it installed go
# first (.stamps/NAME.files lists them), so that none is left behind.
windows_install_stage() {
    local name=$1 source=$2 stage=$3
    local manifest=$windows_prefix/.stamps/$name.files
    if [ -f "$manifest" ]; then
        (cd "$windows_prefix" && xargs -d '\n' rm -f <"$manifest")
    fi
    find "$stage" -name '*.la' -delete
    (cd "$stage" && find . ! -type d | sort) >"$manifest.part"
    cp -a "$stage/." "$windows_prefix/"
    mv "$manifest.part" "$manifest"
    local copyright=$windows_sources/$source/debian/copyright
    if [ ! -f "$copyright" ]; then
        # A source package unpacked without Debian's part: upstream's notice.
        copyright=$windows_sources/$source/COPYING
    fi
    cp "$copyright" "$windows_prefix/licences/$source.txt"
    (cd "$stage" && find . -name '*.dll' -printf '%f\n' | sort) >"$windows_prefix/licences/$source.dlls"
}

# A CMake build of SRC installed into DEST, with the project's toolchain file.
#   windows_cmake SRC DEST [CMAKE OPTIONS...]
windows_cmake() {
    local src=$1 dest=$2
    shift 2
    cmake -S "$src" -B . -G Ninja -DCMAKE_TOOLCHAIN_FILE="$windows_toolchain" \
        -DPILLARS_WINDOWS_PREFIX="$windows_prefix" -DCMAKE_INSTALL_PREFIX="$windows_prefix" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON "$@"
    cmake --build . --parallel "$windows_jobs"
    DESTDIR=$dest cmake --install .
}

# An autotools build of SRC (configured in the current folder), for the
# prefix; the caller runs make and make install.
#   windows_configure SRC [CONFIGURE OPTIONS...]
windows_configure() {
    local src=$1
    shift
    PKG_CONFIG_LIBDIR="$windows_prefix/lib/pkgconfig:/usr/$windows_triplet/lib/pkgconfig" PKG_CONFIG_PATH='' \
        "$src/configure" --host="$windows_triplet" --prefix="$windows_prefix" --enable-shared --disable-static \
        CC="$windows_cc" CXX="$windows_cxx" CFLAGS="-O2" CXXFLAGS="-O2" \
        CPPFLAGS="-I$windows_prefix/include" LDFLAGS="-L$windows_prefix/lib" "$@"
}

# A DLL compiled from C files directly, for the libraries whose makefiles
# build only Unix shared libraries: DLL and its import library LIB.a in
# DEST's prefix.
#   windows_dll DEST DLL LIB "CFLAGS" FILES...
windows_dll() {
    local dest=$1 dll=$2 lib=$3 cflags=$4
    shift 4
    local file objects=()
    for file in "$@"; do
        objects+=("$(basename "$file" .c).o")
    done
    # shellcheck disable=SC2016
    printf '%s\n' "$@" | xargs -P "$windows_jobs" -I{} \
        sh -c '$0 $1 -c "$2" -o "$(basename "$2" .c).o"' "$windows_cc" "$cflags" {}
    mkdir -p "$dest$windows_prefix/bin" "$dest$windows_prefix/lib" "$dest$windows_prefix/include" \
        "$dest$windows_prefix/lib/pkgconfig"
    "$windows_cc" -shared -o "$dest$windows_prefix/bin/$dll" "${objects[@]}" \
        -Wl,--out-implib,"$dest$windows_prefix/lib/$lib.dll.a"
}

# meson's description of the cross compilers, in the current folder.
windows_meson_cross() {
    cat >cross.txt <<EOF
[binaries]
c = '$windows_cc'
cpp = '$windows_cxx'
ar = '$windows_triplet-ar'
strip = '$windows_triplet-strip'
windres = '$windows_triplet-windres'
pkgconfig = 'pkg-config'

[properties]
pkg_config_libdir = '$windows_prefix/lib/pkgconfig:/usr/$windows_triplet/lib/pkgconfig'

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
}

windows_build_libpng() {
    windows_cmake "$1" "$2" -DPNG_STATIC=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
}

windows_build_libjpeg() {
    windows_cmake "$1" "$2" -DENABLE_STATIC=OFF -DWITH_TURBOJPEG=OFF -DREQUIRE_SIMD=ON
}

windows_build_libwebp() {
    local tool
    local tools=()
    for tool in ANIM_UTILS CWEBP DWEBP GIF2WEBP IMG2WEBP VWEBP WEBPINFO WEBPMUX EXTRAS; do
        tools+=("-DWEBP_BUILD_$tool=OFF")
    done
    windows_cmake "$1" "$2" "${tools[@]}"
}

windows_build_sdl2() {
    windows_cmake "$1" "$2" -DSDL_STATIC=OFF -DSDL_TEST=OFF
}

# The DLL is named for FreeType's ABI, libfreetype-6.dll, as Debian's
# libfreetype.so.6 is: the programs load it by that name (drawing/).
windows_build_freetype() {
    echo 'set(CMAKE_SHARED_LIBRARY_SUFFIX "-6.dll")' >dll-name.cmake
    windows_cmake "$1" "$2" -DCMAKE_PROJECT_INCLUDE="$PWD/dll-name.cmake" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
        -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON
}

# giflib's makefile makes only a Unix shared library: its files compiled
# directly, as that makefile compiles them.
windows_build_giflib() {
    local src=$1 dest=$2
    windows_dll "$dest" libgif-7.dll libgif "-O2 -Wall -std=gnu99" \
        "$src"/{dgif_lib,egif_lib,gifalloc,gif_err,gif_font,gif_hash,openbsd-reallocarray,quantize}.c
    install -m 644 "$src/gif_lib.h" "$dest$windows_prefix/include/"
}

# libimagequant's configure and makefile make a Unix shared library: its
# files compiled directly, with the flags its configure gives an x86-64
# build (SSE), without OpenMP; and with the project's sort for its qsort
# (packing/merge_qsort.h), whose order of equally popular colours is
# glibc's, where msvcrt's would be another: the same palettes as on Debian.
windows_build_imagequant() {
    local src=$1 dest=$2
    local version
    version=$(cat "$src/version.txt")
    windows_dll "$dest" libimagequant.dll libimagequant \
        "-O3 -DNDEBUG -fno-math-errno -funroll-loops -fomit-frame-pointer -std=c99 -msse -mfpmath=sse -DIMAGEQUANT_EXPORTS \
         -I$windows_project -DPILLARS_MERGE_QSORT_FOR_QSORT -include $windows_project/packing/merge_qsort.h" \
        "$src"/{blur,kmeans,libimagequant,mediancut,mempool,nearest,pam}.c "$windows_project/packing/merge_qsort.c"
    install -m 644 "$src/libimagequant.h" "$dest$windows_prefix/include/"
    sed "s|@PREFIX@|$windows_prefix|; s|@VERSION@|$version|" "$src/imagequant.pc.in" \
        >"$dest$windows_prefix/lib/pkgconfig/imagequant.pc"
}

# libstb: the headers under include/stb and, as Debian builds it, a library
# with each header's implementation compiled in (stb.pc names it).
windows_build_stb() {
    local src=$1 dest=$2
    local header headers=()
    for header in "$src"/*.h "$src/deprecated/stb.h"; do
        case $(basename "$header" .h) in
            stb_connected_components | stb_easy_font | stb_textedit | stb_tilemap_editor | stb_voxel_render | \
                stb_rect_pack | stb_truetype) ;;
            *)
                local part
                part=$(basename "$header" .h)
                printf '#define %s_IMPLEMENTATION\n#include "%s"\n' "${part^^}" "$header" >"$part.c"
                headers+=("$PWD/$part.c")
                ;;
        esac
    done
    windows_dll "$dest" libstb.dll libstb "-O2 -DSTB_DEFINE -DSTB_PERFECT_HASH -fwrapv" \
        "${headers[@]}" "$src/stb_rect_pack_truetype.c" "$src/stb_vorbis.c"
    mkdir -p "$dest$windows_prefix/include/stb"
    install -m 644 "$src"/*.h "$src/deprecated/stb.h" "$dest$windows_prefix/include/stb/"
    install -m 644 "$src/stb_vorbis.c" "$dest$windows_prefix/include/stb/stb_vorbis.h"
    sed "s|@prefix@|$windows_prefix|; s|@libdir@|lib|; s|@includedir@|include/stb|" "$src/stb.pc.in" \
        >"$dest$windows_prefix/lib/pkgconfig/stb.pc"
}

# libexif's library and pkg-config file (its source package comes without
# configure).
windows_build_exif() {
    (cd "$1" && autoreconf -fi)
    windows_configure "$1" --disable-nls --disable-docs
    make -j "$windows_jobs" -C libexif
    make -C libexif install DESTDIR="$2"
    make install-pkgconfigDATA DESTDIR="$2"
}

# Nettle, for the SHA-256 with which walk files name their level: the
# library alone, with its own small GMP (mini-gmp) for the parts that want
# one, and its plain C code rather than assembly.
windows_build_nettle() {
    windows_configure "$1" --enable-mini-gmp --disable-documentation --disable-openssl --disable-assembler
    make -j "$windows_jobs"
    make install DESTDIR="$2"
}

windows_build_pixman() {
    windows_meson_cross
    meson setup --cross-file cross.txt --prefix "$windows_prefix" --buildtype release -Ddefault_library=shared \
        -Dgtk=disabled -Dlibpng=disabled -Dtests=disabled -Dopenmp=disabled . "$1"
    ninja -j "$windows_jobs"
    DESTDIR=$2 meson install --no-rebuild
}

# GoogleTest and GoogleMock as DLLs, with the CMake package that
# find_package(GTest) reads.
windows_build_googletest() {
    windows_cmake "$1" "$2" -Dgtest_force_shared_crt=ON -DINSTALL_GTEST=ON
}

# cairo with its image surfaces, PNG and FreeType fonts (the map draws its
# text from a font file), without fontconfig: only its library, from src/.
# It compiles itself with _FORTIFY_SOURCE, whose checks mingw-w64 has in
# GCC's libssp; libtool links a DLL only with libraries it finds as DLLs
# (libssp's import library is in GCC's own folder); `export_symbols=`
# leaves only the pattern of cairo's exported names, as libtool refuses a
# list of names beside it.
windows_build_cairo() {
    local src=$1 dest=$2
    local gcc_libs
    gcc_libs=$(dirname "$("$windows_cc" -print-file-name=libssp.dll.a)")
    (cd "$src" && NOCONFIGURE=1 autoreconf -fi)
    windows_configure "$src" --enable-ft --disable-fc --enable-png --enable-win32 --disable-xlib --disable-xcb \
        --disable-gobject --disable-trace --disable-interpreter --disable-script --disable-ps --disable-pdf \
        --disable-svg --disable-full-testing --disable-gtk-doc LIBS=-lssp \
        LDFLAGS="-L$windows_prefix/lib -L$gcc_libs"
    make -j "$windows_jobs" -C src export_symbols=
    make -C src install DESTDIR="$dest" export_symbols=
}
