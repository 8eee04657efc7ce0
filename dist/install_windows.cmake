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
