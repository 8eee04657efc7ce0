# pillars-snap built without cairo (PILLARS_MAP off): --map is refused before
# the program runs, with the reason and exit code 2, and no folder is made.
#
#   cmake -DSNAP=PILLARS-SNAP -DFOLDER=DIR -P no_map_test.cmake
file(REMOVE_RECURSE ${FOLDER})
execute_process(COMMAND ${SNAP} --png ${FOLDER}/frames --map ${FOLDER}/maps RESULT_VARIABLE code
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(expected "pillars-snap: --map: this build draws no pictures of the map: it was configured without cairo (PILLARS_MAP=OFF)\n")
if(NOT code EQUAL 2 OR NOT out STREQUAL "" OR NOT err STREQUAL expected)
  message(FATAL_ERROR "pillars-snap --map gave exit code ${code}, output \"${out}\" and errors \"${err}\"; "
          "expected exit code 2 and \"${expected}\"")
endif()
if(EXISTS ${FOLDER})
  message(FATAL_ERROR "pillars-snap --map made ${FOLDER} before refusing")
endif()
