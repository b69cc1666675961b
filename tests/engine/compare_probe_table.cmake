execute_process(COMMAND ${PROBE} table OUTPUT_VARIABLE actual RESULT_VARIABLE status)
string(REPLACE "\r" "" actual "${actual}") # Windows line ends
file(READ ${EXPECTED} expected)
if(NOT status EQUAL 0 OR NOT actual STREQUAL expected)
  message(FATAL_ERROR "iterate-probe table (exit ${status}) printed:\n${actual}\nexpected:\n${expected}")
endif()
