# The libraries the native build takes from the system, each found one way:
# with pkg-config, for every one that ships a .pc file; giflib, which ships
# none, with CMake's FindGIF. The optional parts are options, all on by
# default. A part that is on and lacks a library stops the configure step
# with the Debian package that has it; off, it is not built:
#
#   PILLARS_WINDOW    the window of pillars (SDL2); it paints its notes and
#                     its map pane with cairo, so it is off without
#                     PILLARS_MAP
#   PILLARS_TERMINAL  the terminal view of pillars (libchafa)
#   PILLARS_MAP       pictures of the overhead map (cairo, FreeType, which
#                     reads the font files of fonts-dejavu-core: see
#                     drawing/CMakeLists.txt); off, pillars-snap --map says
#                     that it cannot draw one
#   PILLARS_TEXTURES  pillars-textures (libjpeg, libwebp, libimagequant,
#                     libexif)
#
# pillars shows the walk in a window or in the terminal, whichever it finds
# when it starts: it is built when both PILLARS_WINDOW and PILLARS_TERMINAL
# are on. libpng, zlib, giflib and stb are always needed.
include(CMakeDependentOption)
option(PILLARS_MAP "Draw pictures of the overhead map with cairo (libcairo2-dev, libfreetype-dev, fonts-dejavu-core)" ON)
cmake_dependent_option(PILLARS_WINDOW "Build the window of pillars (SDL2: libsdl2-dev); needs PILLARS_MAP" ON
                       PILLARS_MAP OFF)
option(PILLARS_TERMINAL "Build the terminal view of pillars (libchafa-dev)" ON)
option(PILLARS_TEXTURES "Build pillars-textures (libjpeg62-turbo-dev, libwebp-dev, libimagequant-dev, libexif-dev)" ON)
if(NOT PILLARS_MAP)
  message(STATUS "PILLARS_MAP is off: so is PILLARS_WINDOW, whose notes and map pane are painted with cairo")
endif()

find_package(PkgConfig QUIET)

# pillars_find(NAME MODULE PACKAGE [OPTION]): the imported target
# PkgConfig::NAME for pkg-config's MODULE, or a stop that names the Debian
# PACKAGE to install (and OPTION, which builds without the part).
function(pillars_find name module package)
  if(ARGC GREATER 3)
    set(what "${ARGV3} is on and needs ${module}")
    set(otherwise ", or configure with -D${ARGV3}=OFF to build without it")
  else()
    set(what "The build needs ${module}")
    set(otherwise "")
  endif()
  if(NOT PKG_CONFIG_FOUND)
    message(FATAL_ERROR "${what}, found with pkg-config, which is missing: install pkg-config.")
  endif()
  pkg_check_modules(${name} QUIET IMPORTED_TARGET GLOBAL ${module})
  if(NOT ${name}_FOUND)
    message(FATAL_ERROR "${what}, which pkg-config does not find: install ${package}${otherwise}.")
  endif()
endfunction()

pillars_find(PILLARS_PNG libpng libpng-dev)
pillars_find(PILLARS_ZLIB zlib zlib1g-dev)
pillars_find(PILLARS_STB stb libstb-dev)
find_package(GIF QUIET)
if(NOT GIF_FOUND)
  message(FATAL_ERROR "The build needs giflib, which is missing: install libgif-dev.")
endif()

if(PILLARS_WINDOW)
  pillars_find(PILLARS_SDL2 sdl2 libsdl2-dev PILLARS_WINDOW)
endif()
if(PILLARS_TERMINAL)
  pillars_find(PILLARS_CHAFA chafa libchafa-dev PILLARS_TERMINAL)
endif()
if(PILLARS_MAP)
  pillars_find(PILLARS_CAIRO cairo libcairo2-dev PILLARS_MAP)
  pillars_find(PILLARS_FREETYPE freetype2 libfreetype-dev PILLARS_MAP)
endif()
if(PILLARS_TEXTURES)
  pillars_find(PILLARS_JPEG libjpeg libjpeg62-turbo-dev PILLARS_TEXTURES)
  pillars_find(PILLARS_WEBP libwebp libwebp-dev PILLARS_TEXTURES)
  pillars_find(PILLARS_IMAGEQUANT imagequant libimagequant-dev PILLARS_TEXTURES)
  pillars_find(PILLARS_EXIF libexif libexif-dev PILLARS_TEXTURES)
endif()
