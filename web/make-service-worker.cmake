# Writes the page's service worker from web/sw.js.in, with this build's own
# cache name: the project's version and a hash of every file it keeps.
#
#   cmake -DPAGE_DIR=DIR -DTEMPLATE=sw.js.in -DVERSION=X.Y.Z
#         "-DPAGE_FILES=a|b" "-DDATA_FILES=c|d" -P make-service-worker.cmake
#
# The files are named relative to PAGE_DIR; "./" stands for index.html.
# A data file that is not there is left out of the hash (the worker then
# simply finds nothing to keep for it).
foreach(var PAGE_DIR TEMPLATE VERSION PAGE_FILES)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "make-service-worker.cmake: ${var} is not given")
  endif()
endforeach()

string(REPLACE "|" ";" PAGE_FILES "${PAGE_FILES}")
string(REPLACE "|" ";" DATA_FILES "${DATA_FILES}")

set(digests "")
set(quoted_page "")
foreach(file IN LISTS PAGE_FILES)
  set(path "${PAGE_DIR}/${file}")
  if(file STREQUAL "./")
    set(path "${PAGE_DIR}/index.html")
  endif()
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "make-service-worker.cmake: ${path} is missing")
  endif()
  file(SHA256 "${path}" digest)
  string(APPEND digests "${file} ${digest}\n")
  list(APPEND quoted_page "'${file}'")
endforeach()
set(quoted_data "")
foreach(file IN LISTS DATA_FILES)
  if(EXISTS "${PAGE_DIR}/${file}")
    file(SHA256 "${PAGE_DIR}/${file}" digest)
    string(APPEND digests "${file} ${digest}\n")
  endif()
  list(APPEND quoted_data "'${file}'")
endforeach()
string(SHA256 build_hash "${digests}")
string(SUBSTRING "${build_hash}" 0 16 build_hash)

set(PILLARS_CACHE_BUILD "${VERSION}-${build_hash}")
list(JOIN quoted_page ", " PILLARS_CACHE_FILES)
list(JOIN quoted_data ", " PILLARS_CACHE_DATA_FILES)
configure_file("${TEMPLATE}" "${PAGE_DIR}/sw.js.part" @ONLY)
file(RENAME "${PAGE_DIR}/sw.js.part" "${PAGE_DIR}/sw.js")
