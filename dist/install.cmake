# What `cmake --install` puts where: the executables, our data files and
# the map's font, the desktop entry with its icons, the AppStream metainfo,
# the man pages and the documentation. docs/install.md lists the files;
# tests/install_files.py holds the two to each other.
include(GNUInstallDirs)

# The desktop entry, the icons and the metainfo are named by this id.
set(PILLARS_APP_ID "org.example.pillars" CACHE STRING
    "Reverse-DNS id of the desktop entry, icons and AppStream metainfo")
set(PILLARS_HOMEPAGE "https://pillars.example.org/" CACHE STRING
    "The project's home page, for the AppStream metainfo (ends in /)")

set(pillars_dist ${CMAKE_CURRENT_LIST_DIR})
set(pillars_dist_out ${CMAKE_BINARY_DIR}/dist)

# The icons are a frame of the walk-through, drawn by pillars-snap from our
# data files: the first pillar in front of the green one. They are the
# square around the two.
set(pillars_icon_keys "right*14")
set(pillars_icon_frame ${pillars_dist_out}/frames/frame-0014.png)
set(pillars_icon_square 237 60 360)

# Windows has a layout of its own: one folder.
if(WIN32)
  include(${pillars_dist}/install_windows.cmake)
  return()
endif()

# Where pillars and pillars-snap look for the data files when the current
# folder lacks them: beside an installation that was moved, or where this
# prefix puts them.
file(RELATIVE_PATH data_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/pillars)
target_compile_definitions(pillars_data_folder PRIVATE PILLARS_DATA_DIR="${CMAKE_INSTALL_FULL_DATADIR}/pillars"
                                                       PILLARS_DATA_DIR_FROM_BIN="${data_from_bin}")

set(pillars_programs pillars-snap pillars-make-assets pillars-level)
if(TARGET pillars)
  list(PREPEND pillars_programs pillars)
  target_compile_definitions(pillars PRIVATE PILLARS_APP_ID="${PILLARS_APP_ID}")
endif()
if(TARGET pillars-textures)
  list(APPEND pillars_programs pillars-textures)
endif()
install(TARGETS ${pillars_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
list(TRANSFORM PILLARS_DATA_FILES PREPEND ${CMAKE_BINARY_DIR}/ OUTPUT_VARIABLE pillars_data_files)
install(FILES ${pillars_data_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/pillars)
# The font of the map and the window's notes beside them, with its licence
# (drawing/CMakeLists.txt copies them into the build folder).
if(PILLARS_FONT_COPIES)
  install(FILES ${PILLARS_FONT_COPIES} DESTINATION ${CMAKE_INSTALL_DATADIR}/pillars)
endif()

# Our own levels, beside the data files, where --level NAME finds them;
# copied into the build folder too, which a run there looks in first.
file(GLOB pillars_level_files CONFIGURE_DEPENDS ${pillars_dist}/levels/*.level)
install(FILES ${pillars_level_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/pillars/levels)
foreach(level ${pillars_level_files})
  get_filename_component(level_name ${level} NAME)
  configure_file(${level} ${CMAKE_BINARY_DIR}/levels/${level_name} COPYONLY)
endforeach()

# The documentation: every page of docs/ and the pictures the pages show.
file(GLOB pillars_doc_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${pillars_doc_pages}
              ${PROJECT_SOURCE_DIR}/docs/level-gallery.png
              ${PROJECT_SOURCE_DIR}/docs/level-hall.png
              ${PROJECT_SOURCE_DIR}/docs/level-maze.png
              ${PROJECT_SOURCE_DIR}/docs/pillars-textures-sheet.png
              ${PROJECT_SOURCE_DIR}/docs/pillars-textures-view.png
              ${PROJECT_SOURCE_DIR}/docs/what-you-see-map.png
              ${PROJECT_SOURCE_DIR}/docs/what-you-see-slivers.png
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The man pages (section 6, games; one for each executable, written by
# hand), the desktop entry and the metainfo name the folders of the
# installation: they are filled in when `cmake --install` runs, for the
# prefix it installs to.
set(pillars_pages pillars-snap pillars-make-assets pillars-level)
if(TARGET pillars)
  list(PREPEND pillars_pages pillars)
endif()
if(TARGET pillars-textures)
  list(APPEND pillars_pages pillars-textures)
endif()
install(CODE "
  set(pillars_dist \"${pillars_dist}\")
  set(pillars_out \"${pillars_dist_out}/installed\")
  set(pillars_pages \"${pillars_pages}\")
  set(pillars_desktop \"$<TARGET_EXISTS:pillars>\")
  set(pillars_bindir \"${CMAKE_INSTALL_BINDIR}\")
  set(pillars_datadir \"${CMAKE_INSTALL_DATADIR}\")
  set(pillars_mandir \"${CMAKE_INSTALL_MANDIR}\")
  set(PILLARS_APP_ID \"${PILLARS_APP_ID}\")
  set(PILLARS_HOMEPAGE \"${PILLARS_HOMEPAGE}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  include(\"${pillars_dist}/install_configured.cmake\")
")

if(NOT TARGET pillars)
  return()
endif()

# The icons and the metainfo's screenshot are a frame of the walk-through
# (pillars_icon_frame, set above), drawn by pillars-snap from our data
# files.
set(pillars_icon_sizes 16 22 24 32 48 64 128 256)
set(pillars_icon_files)
foreach(size ${pillars_icon_sizes})
  list(APPEND pillars_icon_files ${pillars_dist_out}/icons/${size}.png)
  install(FILES ${pillars_dist_out}/icons/${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${PILLARS_APP_ID}.png)
endforeach()
add_custom_command(
  OUTPUT ${pillars_icon_files} ${pillars_dist_out}/screenshot-1.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${pillars_dist_out}/frames ${pillars_dist_out}/icons
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR} ${PILLARS_RUN_BUILT} $<TARGET_FILE:pillars-snap>
          --keys ${pillars_icon_keys} --png ${pillars_dist_out}/frames
  COMMAND ${PILLARS_RUN_BUILT} $<TARGET_FILE:pillars-make-icons> ${pillars_icon_frame} ${pillars_icon_square}
          ${pillars_dist_out}/icons ${pillars_icon_sizes}
  COMMAND ${CMAKE_COMMAND} -E copy ${pillars_icon_frame} ${pillars_dist_out}/screenshot-1.png
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${pillars_dist_out}/frames
  DEPENDS pillars-snap pillars-make-icons ${pillars_data_files}
  COMMENT "Drawing the icons and the screenshot from a frame of the walk-through"
  VERBATIM)
add_custom_target(icons ALL DEPENDS ${pillars_icon_files} ${pillars_dist_out}/screenshot-1.png)
if(TARGET assets)
  add_dependencies(icons assets)
endif()
