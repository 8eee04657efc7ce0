# The frame benchmark in the browser (bench/web_bench.cpp): the same core
# built to WebAssembly with the page's flags, without the page. Included by
# the top-level CMakeLists.txt under emscripten.
#
#   cmake --build build-web --target pillars-web-bench
#
# writes build-web/bench/pillars-bench.js and pillars-bench.wasm, which
# web/test/frame_bench.mjs runs in headless Chromium.
add_executable(pillars-web-bench bench/web_bench.cpp)
target_link_libraries(pillars-web-bench PRIVATE pillars_core)
set_target_properties(pillars-web-bench PROPERTIES
  OUTPUT_NAME pillars-bench
  SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_link_options(pillars-web-bench PRIVATE
  -sMODULARIZE
  -sEXPORT_NAME=createPillarsBench
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH
  --no-entry
  # The program's runtime error report asks for code addresses, as on the
  # page.
  -sUSE_OFFSET_CONVERTER
  --js-library ${CMAKE_SOURCE_DIR}/web/return_address.js
  -sEXPORTED_FUNCTIONS=_pillars_bench_view_count,_pillars_bench_view_name,_pillars_bench_frame,_pillars_bench_frame_crc,_pillars_bench_walk_digest,_pillars_bench_stage,_pillars_bench_floor
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString)
if(IS_DIRECTORY /usr/share/nodejs)
  set(bench_node_path /usr/share/nodejs)
  if(DEFINED ENV{NODE_PATH} AND NOT "$ENV{NODE_PATH}" STREQUAL "")
    set(bench_node_path "$ENV{NODE_PATH}:${bench_node_path}")
  endif()
  set_target_properties(pillars-web-bench PROPERTIES
    CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${bench_node_path}")
endif()
