# Runs a test program with a temporary folder of its own and fails when
# anything is left in it afterwards.
#   cmake -DBINARY=... -DFILTER=... -DDIR=... -P leftovers.cmake
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "TMPDIR=${DIR}" "${BINARY}" "--gtest_filter=${FILTER}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${BINARY} ${FILTER} failed: ${rc}")
endif()
file(GLOB left LIST_DIRECTORIES true "${DIR}/*" "${DIR}/.*")
if(left)
  message(FATAL_ERROR "left in the temporary folder: ${left}")
endif()
file(REMOVE_RECURSE "${DIR}")
