# The web page: the same core and stand-in PC built to WebAssembly, and a
# page that shows the screen in a canvas and feeds it the keyboard. Included
# by the top-level CMakeLists.txt under emscripten, after pillars_core.
#
#   emcmake cmake -S . -B build-web && cmake --build build-web
#
# writes the page into build-web/web: index.html, its script and style,
# pillars.js, pillars.wasm and the data files texlib3.raw and 3.pal. The
# data files come from the native generator in tools/, built with the
# machine's own compiler, or are copied from PILLARS_WEB_ASSET_DIR if given.

set(PILLARS_WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(PILLARS_WEB_ASSET_DIR "" CACHE PATH
    "A folder holding texlib3.raw and 3.pal for the page (empty: draw them with tools/)")

# The program ends by throwing, and the stand-in PC catches that: every
# object and the link need emscripten's exception support.
target_compile_options(pillars_core PUBLIC -fexceptions)
target_link_options(pillars_core PUBLIC -fexceptions)

add_executable(pillars-web frontends/web.cpp)
target_link_libraries(pillars-web PRIVATE pillars_core)
set_target_properties(pillars-web PROPERTIES
  OUTPUT_NAME pillars
  SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${PILLARS_WEB_DIR})
target_link_options(pillars-web PRIVATE
  # The blocking key read sleeps until the page has a key.
  -sASYNCIFY
  -sASYNCIFY_STACK_SIZE=65536
  # One fresh instance per run: createPillars({...}) gives a new machine.
  -sMODULARIZE
  -sEXPORT_NAME=createPillars
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH
  # The runtime error report names the failing call's code address: an
  # offset into pillars.wasm, found on the JavaScript stack.
  -sUSE_OFFSET_CONVERTER
  --js-library ${CMAKE_SOURCE_DIR}/web/return_address.js
  --no-entry
  -sEXPORTED_FUNCTIONS=_pillars_run
  -sEXPORTED_RUNTIME_METHODS=ccall,FS)
set_property(TARGET pillars-web APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/return_address.js)
# The optimising link runs emscripten's JavaScript tools under node; they
# need Debian's node modules, which another node does not look for.
if(IS_DIRECTORY /usr/share/nodejs)
  set(node_path /usr/share/nodejs)
  if(DEFINED ENV{NODE_PATH} AND NOT "$ENV{NODE_PATH}" STREQUAL "")
    set(node_path "$ENV{NODE_PATH}:${node_path}")
  endif()
  set_target_properties(pillars-web PROPERTIES
    CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${node_path}")
endif()

# The page itself.
set(page_outputs)
foreach(file index.html pillars-page.js pillars.css)
  add_custom_command(
    OUTPUT ${PILLARS_WEB_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/web/${file} ${PILLARS_WEB_DIR}/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/${file}
    VERBATIM)
  list(APPEND page_outputs ${PILLARS_WEB_DIR}/${file})
endforeach()

# The data files.
set(data_outputs ${PILLARS_WEB_DIR}/texlib3.raw ${PILLARS_WEB_DIR}/3.pal)
if(NOT PILLARS_WEB_ASSET_DIR STREQUAL "")
  add_custom_command(
    OUTPUT ${data_outputs}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PILLARS_WEB_ASSET_DIR}/texlib3.raw ${PILLARS_WEB_ASSET_DIR}/3.pal
            ${PILLARS_WEB_DIR}
    DEPENDS ${PILLARS_WEB_ASSET_DIR}/texlib3.raw ${PILLARS_WEB_ASSET_DIR}/3.pal
    COMMENT "Copying texlib3.raw and 3.pal into the page"
    VERBATIM)
  list(APPEND page_outputs ${data_outputs})
elseif(EXISTS ${CMAKE_SOURCE_DIR}/tools/CMakeLists.txt)
  # tools/ builds on its own too; build it for this machine (no emscripten
  # toolchain, no emscripten compilers from the environment) and run it.
  set(host_tools ${CMAKE_BINARY_DIR}/host-tools)
  file(GLOB tool_sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tools/*.cpp ${CMAKE_SOURCE_DIR}/tools/*.h ${CMAKE_SOURCE_DIR}/tools/CMakeLists.txt)
  add_custom_command(
    OUTPUT ${data_outputs}
    COMMAND ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX --unset=CFLAGS --unset=CXXFLAGS --unset=LDFLAGS
            ${CMAKE_COMMAND} --log-level=WARNING -S ${CMAKE_SOURCE_DIR}/tools -B ${host_tools} -DCMAKE_BUILD_TYPE=Release
    COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS --unset=MAKELEVEL
            ${CMAKE_COMMAND} --build ${host_tools} --target pillars-make-assets
    COMMAND ${host_tools}/pillars-make-assets ${PILLARS_WEB_DIR}
    DEPENDS ${tool_sources}
    COMMENT "Drawing texlib3.raw and 3.pal for the page"
    VERBATIM)
  list(APPEND page_outputs ${data_outputs})
else()
  message(WARNING "No tools/ to draw the data files and no PILLARS_WEB_ASSET_DIR: "
                  "the page has no texlib3.raw and 3.pal (put them into ${PILLARS_WEB_DIR}).")
endif()

add_custom_target(pillars-web-page ALL DEPENDS ${page_outputs})
add_dependencies(pillars-web pillars-web-page)
