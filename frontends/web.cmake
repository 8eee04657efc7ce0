# The web page: the same core and stand-in PC built to WebAssembly, and a
# page that shows the screen in a canvas and feeds it the keyboard and a
# touch pad. Included by the top-level CMakeLists.txt under emscripten,
# after pillars_core.
#
#   emcmake cmake -S . -B build-web && cmake --build build-web
#
# writes the page into build-web/web, a plain static site: index.html, its
# script modules and style, pillars.js, pillars.wasm, the data files
# texlib3.raw and 3.pal, and for offline use and installing, the service
# worker sw.js, manifest.webmanifest and icons/. The data files come from the
# native generator in tools/, built with the machine's own compiler, or are
# copied from PILLARS_WEB_ASSET_DIR if given. The icons are drawn from a
# frame of the walk-through by the native pillars-snap and pillars-make-icons,
# the desktop icons' maker.

set(PILLARS_WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(PILLARS_WEB_ASSET_DIR "" CACHE PATH
    "A folder holding texlib3.raw and 3.pal for the page (empty: draw them with tools/)")

# The program ends by throwing, and the stand-in PC catches that: every
# object and the link need emscripten's exception support.
target_compile_options(pillars_core PUBLIC -fexceptions)
target_link_options(pillars_core PUBLIC -fexceptions)

# The program for the page, twice: pillars.js and pillars.wasm fill the wall
# columns with WebAssembly SIMD; pillars-plain.js and pillars-plain.wasm, the
# same program with the columns filled a byte at a time, are for browsers
# without SIMD. The page takes the one its browser runs; both draw the same
# frames.
get_target_property(core_sources pillars_core SOURCES)
add_library(pillars_core_plain STATIC ${core_sources})
target_include_directories(pillars_core_plain PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_compile_options(pillars_core_plain PUBLIC -fexceptions)
target_link_options(pillars_core_plain PUBLIC -fexceptions)
get_target_property(common_sources pillars_frontend_common SOURCES)
add_library(pillars_frontend_common_plain STATIC ${common_sources})
target_link_libraries(pillars_frontend_common_plain PUBLIC pillars_core_plain)

function(pillars_web_module target output common)
  add_executable(${target} frontends/web.cpp)
  target_link_libraries(${target} PRIVATE ${common})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${output}
    SUFFIX .js
    RUNTIME_OUTPUT_DIRECTORY ${PILLARS_WEB_DIR})
  target_link_options(${target} PRIVATE
    # The blocking key read sleeps until the page has a key.
    -sASYNCIFY
    -sASYNCIFY_STACK_SIZE=65536
    # One fresh instance per run: createPillars({...}) gives a new machine.
    -sMODULARIZE
    -sEXPORT_NAME=createPillars
    -sENVIRONMENT=web
    -sALLOW_MEMORY_GROWTH
    # The runtime error report names the failing call's code address: an
    # offset into the .wasm, found on the JavaScript stack.
    -sUSE_OFFSET_CONVERTER
    --js-library ${CMAKE_SOURCE_DIR}/web/return_address.js
    --no-entry
    -sEXPORTED_FUNCTIONS=_pillars_run
    -sEXPORTED_RUNTIME_METHODS=ccall,FS)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/return_address.js)
  # The optimising link runs emscripten's JavaScript tools under node; they
  # need Debian's node modules, which another node does not look for.
  if(IS_DIRECTORY /usr/share/nodejs)
    set(node_path /usr/share/nodejs)
    if(DEFINED ENV{NODE_PATH} AND NOT "$ENV{NODE_PATH}" STREQUAL "")
      set(node_path "$ENV{NODE_PATH}:${node_path}")
    endif()
    set_target_properties(${target} PROPERTIES
      CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${node_path}")
  endif()
endfunction()
pillars_web_module(pillars-web pillars pillars_frontend_common)
pillars_web_module(pillars-web-plain pillars-plain pillars_frontend_common_plain)

# The page itself.
file(GLOB page_modules RELATIVE ${CMAKE_SOURCE_DIR}/web CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/page/*.js)
set(page_files index.html pillars-page.js pillars.css manifest.webmanifest ${page_modules})
set(page_outputs)
foreach(file IN LISTS page_files)
  add_custom_command(
    OUTPUT ${PILLARS_WEB_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PILLARS_WEB_DIR}/page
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
  set(data_outputs_made TRUE)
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
  set(data_outputs_made TRUE)
else()
  message(WARNING "No tools/ to draw the data files and no PILLARS_WEB_ASSET_DIR: "
                  "the page has no texlib3.raw and 3.pal (put them into ${PILLARS_WEB_DIR}).")
  set(data_outputs)
endif()

add_custom_target(pillars-web-page ALL DEPENDS ${page_outputs})
add_dependencies(pillars-web pillars-web-page)
add_dependencies(pillars-web-plain pillars-web-page)

# The icons: a frame of the walk-through (turned right and walked up to the
# first two pillars), drawn by pillars-snap built for this machine from the
# same sources, on the page's own data files.
set(icon_outputs ${PILLARS_WEB_DIR}/icons/192.png ${PILLARS_WEB_DIR}/icons/512.png)
if(data_outputs_made)
  set(host_build ${CMAKE_BINARY_DIR}/host)
  file(GLOB_RECURSE host_sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/app/*.cpp ${CMAKE_SOURCE_DIR}/app/*.h
    ${CMAKE_SOURCE_DIR}/world/*.cpp ${CMAKE_SOURCE_DIR}/world/*.h
    ${CMAKE_SOURCE_DIR}/render/*.cpp ${CMAKE_SOURCE_DIR}/render/*.h ${CMAKE_SOURCE_DIR}/assets/*.cpp
    ${CMAKE_SOURCE_DIR}/assets/*.h ${CMAKE_SOURCE_DIR}/display/*.cpp ${CMAKE_SOURCE_DIR}/display/*.h
    ${CMAKE_SOURCE_DIR}/platform/*.cpp ${CMAKE_SOURCE_DIR}/platform/*.h ${CMAKE_SOURCE_DIR}/frontends/snap*.cpp
    ${CMAKE_SOURCE_DIR}/frontends/snap*.h ${CMAKE_SOURCE_DIR}/frontends/capture.* ${CMAKE_SOURCE_DIR}/dist/make_icons.cpp)
  cmake_host_system_information(RESULT host_cores QUERY NUMBER_OF_LOGICAL_CORES)
  add_custom_command(
    OUTPUT ${host_build}/pillars-snap ${host_build}/pillars-make-icons
    COMMAND ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX --unset=CFLAGS --unset=CXXFLAGS --unset=LDFLAGS
            ${CMAKE_COMMAND} --log-level=WARNING -S ${CMAKE_SOURCE_DIR} -B ${host_build} -DCMAKE_BUILD_TYPE=Release
            -DPILLARS_TESTS=OFF -DPILLARS_BENCH=OFF
    COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS --unset=MAKELEVEL
            ${CMAKE_COMMAND} --build ${host_build} --target pillars-snap pillars-make-icons --parallel ${host_cores}
    DEPENDS ${host_sources} ${CMAKE_SOURCE_DIR}/CMakeLists.txt
    COMMENT "Building pillars-snap and pillars-make-icons for this machine, to draw the page's icons"
    VERBATIM)
  set(icon_frames ${CMAKE_BINARY_DIR}/icon-frames)
  add_custom_command(
    OUTPUT ${icon_outputs}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${icon_frames}
    COMMAND ${CMAKE_COMMAND} -E chdir ${PILLARS_WEB_DIR} ${host_build}/pillars-snap --keys "right*20 up*15"
            --png ${icon_frames}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PILLARS_WEB_DIR}/icons
    COMMAND ${host_build}/pillars-make-icons ${icon_frames}/frame-0035.png 62 0 480 ${PILLARS_WEB_DIR}/icons 192 512
    DEPENDS ${host_build}/pillars-snap ${data_outputs}
    COMMENT "Drawing the page's icons from a frame of the walk-through"
    VERBATIM)
else()
  message(WARNING "Without data files the page has no icons; it cannot be installed.")
  set(icon_outputs)
endif()

# The service worker, with a cache name of this build's own: the version
# and a hash of every file it keeps.
set(cache_files ./ ${page_files} pillars.js pillars.wasm pillars-plain.js pillars-plain.wasm)
foreach(icon IN LISTS icon_outputs)
  file(RELATIVE_PATH icon ${PILLARS_WEB_DIR} ${icon})
  list(APPEND cache_files ${icon})
endforeach()
# Lists travel to the script with "|" between their items.
string(REPLACE ";" "|" cache_files_arg "${cache_files}")
add_custom_command(
  OUTPUT ${PILLARS_WEB_DIR}/sw.js
  COMMAND ${CMAKE_COMMAND} -DPAGE_DIR=${PILLARS_WEB_DIR} -DTEMPLATE=${CMAKE_SOURCE_DIR}/web/sw.js.in
          -DVERSION=${PROJECT_VERSION} -DPAGE_FILES=${cache_files_arg} -DDATA_FILES=texlib3.raw|3.pal
          -P ${CMAKE_SOURCE_DIR}/web/make-service-worker.cmake
  DEPENDS pillars-web pillars-web-plain ${page_outputs} ${icon_outputs} ${data_outputs} ${CMAKE_SOURCE_DIR}/web/sw.js.in
          ${CMAKE_SOURCE_DIR}/web/make-service-worker.cmake
  COMMENT "Writing the page's service worker"
  VERBATIM)
add_custom_target(pillars-web-offline ALL DEPENDS ${PILLARS_WEB_DIR}/sw.js)
