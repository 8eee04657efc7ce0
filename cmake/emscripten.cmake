# What every WebAssembly executable of ours links with: a module made by a
# factory (one fresh machine per call), for the web only, memory that grows,
# the runtime error report's code addresses (an offset into the .wasm, found
# on the JavaScript stack), and the functions and runtime methods named.
#
#   pillars_emscripten_link(TARGET EXPORT_NAME createX
#                           FUNCTIONS _a _b  METHODS ccall  [OPTIONS ...])
function(pillars_emscripten_link target)
  cmake_parse_arguments(arg "" "EXPORT_NAME" "FUNCTIONS;METHODS;OPTIONS" ${ARGN})
  list(JOIN arg_FUNCTIONS "," functions)
  list(JOIN arg_METHODS "," methods)
  set_target_properties(${target} PROPERTIES SUFFIX .js)
  target_link_options(${target} PRIVATE
    -sMODULARIZE
    -sEXPORT_NAME=${arg_EXPORT_NAME}
    -sENVIRONMENT=web
    -sALLOW_MEMORY_GROWTH
    -sUSE_OFFSET_CONVERTER
    --js-library ${PROJECT_SOURCE_DIR}/web/return_address.js
    --no-entry
    -sEXPORTED_FUNCTIONS=${functions}
    -sEXPORTED_RUNTIME_METHODS=${methods}
    ${arg_OPTIONS})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/web/return_address.js)
  # The optimising link runs emscripten's JavaScript tools under node; they
  # need Debian's node modules, which another node does not look for.
  if(IS_DIRECTORY /usr/share/nodejs)
    set(node_path /usr/share/nodejs)
    if(DEFINED ENV{NODE_PATH} AND NOT "$ENV{NODE_PATH}" STREQUAL "")
      set(node_path "$ENV{NODE_PATH}:${node_path}")
    endif()
    set_target_properties(${target} PROPERTIES CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${node_path}")
  endif()
endfunction()

# The native programs the web build runs (pillars-make-assets, pillars-snap,
# pillars-make-icons): the whole project configured once more for this
# machine, without emscripten's toolchain or compilers and without the parts
# these programs do not need (the window, the terminal view,
# pillars-textures), and built for the targets asked. Sets
# PILLARS_HOST_BUILD to its folder.
set(PILLARS_HOST_BUILD ${CMAKE_BINARY_DIR}/host)
function(pillars_host_programs)
  file(GLOB_RECURSE host_sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/datafiles/* ${PROJECT_SOURCE_DIR}/app/* ${PROJECT_SOURCE_DIR}/world/* ${PROJECT_SOURCE_DIR}/render/*
    ${PROJECT_SOURCE_DIR}/assets/* ${PROJECT_SOURCE_DIR}/display/* ${PROJECT_SOURCE_DIR}/platform/*
    ${PROJECT_SOURCE_DIR}/pictures/* ${PROJECT_SOURCE_DIR}/output/* ${PROJECT_SOURCE_DIR}/drawing/* ${PROJECT_SOURCE_DIR}/map/* ${PROJECT_SOURCE_DIR}/walks/*
    ${PROJECT_SOURCE_DIR}/cmdline/* ${PROJECT_SOURCE_DIR}/frontends/snap.cpp
    ${PROJECT_SOURCE_DIR}/frontends/adapter_settings.* ${PROJECT_SOURCE_DIR}/tools/make_assets/*
    ${PROJECT_SOURCE_DIR}/tools/make_icons/*)
  set(outputs)
  foreach(program IN LISTS ARGN)
    list(APPEND outputs ${PILLARS_HOST_BUILD}/${program})
  endforeach()
  cmake_host_system_information(RESULT host_cores QUERY NUMBER_OF_LOGICAL_CORES)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX --unset=CFLAGS --unset=CXXFLAGS --unset=LDFLAGS
            ${CMAKE_COMMAND} --log-level=WARNING -S ${PROJECT_SOURCE_DIR} -B ${PILLARS_HOST_BUILD}
            -DCMAKE_BUILD_TYPE=Release -DPILLARS_TESTS=OFF -DPILLARS_BENCH=OFF -DPILLARS_WINDOW=OFF
            -DPILLARS_TERMINAL=OFF -DPILLARS_TEXTURES=OFF
    COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS --unset=MAKELEVEL
            ${CMAKE_COMMAND} --build ${PILLARS_HOST_BUILD} --target ${ARGN} --parallel ${host_cores}
    DEPENDS ${host_sources} ${PROJECT_SOURCE_DIR}/CMakeLists.txt ${PROJECT_SOURCE_DIR}/cmake/dependencies.cmake
    COMMENT "Building ${ARGN} for this machine"
    VERBATIM)
  add_custom_target(pillars-host-programs DEPENDS ${outputs})
endfunction()
