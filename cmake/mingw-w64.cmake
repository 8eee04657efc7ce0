# Cross-builds for 64-bit Windows with Debian's mingw-w64 (the -posix
# compilers, for std::thread), against the libraries that scripts/windows
# builds into build-windows/prefix:
#
#   cmake -S . -B build-windows/build -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# -DPILLARS_WINDOWS_PREFIX=DIR takes the libraries from another prefix. The
# programs that the build runs (the data files' generator, pillars-snap for
# the icons) and the tests run under wine64, in a Wine prefix of the build's
# own (build-windows/wine), through cmake/wine64-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PILLARS_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${PILLARS_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PILLARS_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PILLARS_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${PILLARS_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${PILLARS_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

if(NOT PILLARS_WINDOWS_PREFIX)
  get_filename_component(PILLARS_WINDOWS_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build-windows/prefix" ABSOLUTE)
endif()
# The checks' small test projects read this file again: they get the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PILLARS_WINDOWS_PREFIX)

# Headers, libraries and CMake packages come from the prefix and from
# mingw-w64's own folder (zlib is packaged there), never from this machine;
# programs (pkg-config, the compilers' helpers) from this machine.
set(CMAKE_FIND_ROOT_PATH ${PILLARS_WINDOWS_PREFIX} /usr/${PILLARS_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${PILLARS_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${PILLARS_MINGW_TRIPLET}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Programs built here run under wine64. CMake 3.25 puts this in front of
# tests (add_test, gtest_discover_tests); a custom command that runs one of
# our programs names it itself (PILLARS_RUN_BUILT in CMakeLists.txt).
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine64-run")
