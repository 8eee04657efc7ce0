# pillars, the program people run: a window on the desktop (SDL2), the
# terminal where there is no display (drawn with libchafa).
find_package(SDL2 QUIET)
if(NOT SDL2_FOUND OR NOT TARGET SDL2::SDL2)
  message(STATUS "SDL2 not found (install libsdl2-dev): pillars is not built")
  return()
endif()
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(CHAFA QUIET IMPORTED_TARGET chafa)
endif()
if(NOT CHAFA_FOUND)
  message(STATUS "libchafa not found (install libchafa-dev and pkg-config): pillars is not built")
  return()
endif()

# The window and the terminal front ends, also for their tests.
add_library(pillars_desktop STATIC
  frontends/sdl_window.cpp
  frontends/terminal.cpp
  frontends/terminal_graphics.cpp
  frontends/walk_session.cpp
)
target_link_libraries(pillars_desktop PUBLIC pillars_frontend SDL2::SDL2 PkgConfig::CHAFA)

add_executable(pillars frontends/pillars_main.cpp)
target_link_libraries(pillars PRIVATE pillars_desktop)
set_target_properties(pillars PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
