# Run by `cmake --install` (see install.cmake): fills the folders of this
# installation into the man pages, the desktop entry and the metainfo, and
# installs them.
foreach(kind bindir datadir mandir)
  if(IS_ABSOLUTE "${pillars_${kind}}")
    set(full_${kind} "${pillars_${kind}}")
  else()
    set(full_${kind} "${CMAKE_INSTALL_PREFIX}/${pillars_${kind}}")
  endif()
endforeach()
set(PILLARS_FULL_BIN_DIR "${full_bindir}")
set(PILLARS_FULL_DATA_DIR "${full_datadir}/pillars")

foreach(page ${pillars_pages})
  configure_file("${pillars_dist}/man/${page}.6.in" "${pillars_out}/${page}.6" @ONLY)
  file(INSTALL DESTINATION "${full_mandir}/man6" TYPE FILE FILES "${pillars_out}/${page}.6")
endforeach()

if(pillars_desktop)
  # The menu entry starts pillars in the folder that holds the data files.
  configure_file("${pillars_dist}/pillars.desktop.in" "${pillars_out}/${PILLARS_APP_ID}.desktop" @ONLY)
  configure_file("${pillars_dist}/pillars.metainfo.xml.in" "${pillars_out}/${PILLARS_APP_ID}.metainfo.xml" @ONLY)
  file(INSTALL DESTINATION "${full_datadir}/applications" TYPE FILE FILES "${pillars_out}/${PILLARS_APP_ID}.desktop")
  file(INSTALL DESTINATION "${full_datadir}/metainfo" TYPE FILE FILES "${pillars_out}/${PILLARS_APP_ID}.metainfo.xml")
endif()
