# What `cmake --install` puts where on Windows: one folder, as the zip and
# the installer hold it (scripts/windows adds the DLLs and the licences of
# the libraries): the programs, with the data files, the map's font and our
# levels beside them, where they look for them, the documentation in
# docs/, README.md and LICENSE.txt. The programs find the data beside
# themselves and in the folder the installer put them in
# (frontends/data_folder.cpp); the desktop entry, icons, metainfo and man
# pages are the POSIX systems'.
target_compile_definitions(pillars_data_folder PRIVATE PILLARS_DATA_DIR="" PILLARS_DATA_DIR_FROM_BIN=".")

set(pillars_programs pillars-snap pillars-make-assets pillars-level)
if(TARGET pillars)
  list(PREPEND pillars_programs pillars)
  target_compile_definitions(pillars PRIVATE PILLARS_APP_ID="${PILLARS_APP_ID}")
endif()
if(TARGET pillars-textures)
  list(APPEND pillars_programs pillars-textures)
endif()
install(TARGETS ${pillars_programs} RUNTIME DESTINATION .)
list(TRANSFORM PILLARS_DATA_FILES PREPEND ${CMAKE_BINARY_DIR}/ OUTPUT_VARIABLE pillars_data_files)
install(FILES ${pillars_data_files} DESTINATION .)
# The font of the map and the window's notes beside them, with its licence.
if(PILLARS_FONT_COPIES)
  install(FILES ${PILLARS_FONT_COPIES} DESTINATION .)
endif()

# Our own levels, in levels/ beside the data files, where --level NAME
# finds them; copied into the build folder too.
file(GLOB pillars_level_files CONFIGURE_DEPENDS ${pillars_dist}/levels/*.level)
install(FILES ${pillars_level_files} DESTINATION levels)
foreach(level ${pillars_level_files})
  get_filename_component(level_name ${level} NAME)
  configure_file(${level} ${CMAKE_BINARY_DIR}/levels/${level_name} COPYONLY)
endforeach()

# The pages and their pictures, README.md's clip too, which it shows from
# beside it.
file(GLOB pillars_doc_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/*.png
     ${PROJECT_SOURCE_DIR}/docs/*.gif)
install(FILES ${pillars_doc_pages} DESTINATION docs)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

# The programs' icon (the Start-menu entry's, pillars.exe's window's): the
# square of the frame the POSIX systems' icons are cut from, at every size
# in one icon file, built into pillars.exe as its first icon.
if(TARGET pillars)
  set(pillars_ico ${pillars_dist_out}/icons/pillars.ico)
  add_custom_command(
    OUTPUT ${pillars_ico}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pillars_dist_out}/frames ${pillars_dist_out}/icons
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR} ${PILLARS_RUN_BUILT} $<TARGET_FILE:pillars-snap>
            --keys ${pillars_icon_keys} --png ${pillars_dist_out}/frames
    COMMAND ${PILLARS_RUN_BUILT} $<TARGET_FILE:pillars-make-icons> ${pillars_icon_frame} ${pillars_icon_square}
            ${pillars_dist_out}/icons 16 20 24 32 40 48 64 128 256
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${pillars_dist_out}/frames
    DEPENDS pillars-snap pillars-make-icons ${pillars_data_files}
    COMMENT "Drawing the programs' icon from a frame of the walk-through"
    VERBATIM)
  add_custom_target(icons ALL DEPENDS ${pillars_ico})
  if(TARGET assets)
    add_dependencies(icons assets)
  endif()
  enable_language(RC)
  set(pillars_rc ${CMAKE_BINARY_DIR}/generated/pillars.rc)
  file(WRITE ${pillars_rc} "1 ICON \"${pillars_ico}\"\n")
  set_source_files_properties(${pillars_rc} PROPERTIES OBJECT_DEPENDS ${pillars_ico})
  target_sources(pillars PRIVATE ${pillars_rc})
  add_dependencies(pillars icons)
endif()

