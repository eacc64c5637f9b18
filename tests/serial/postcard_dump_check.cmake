# Writes the sample cards, dumps them with the tool, and compares the tree
# with the expected one; the cut card must fail with its offset and reason.
#   -DWRITER= -DDUMP= -DEXPECTED= -DWORK= [-DEMULATOR=]
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${EMULATOR} ${WRITER} ${WORK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sample writer failed: ${rc}")
endif()

execute_process(COMMAND ${EMULATOR} ${DUMP} ${WORK}/sample.card
                OUTPUT_VARIABLE tree ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ ${EXPECTED} expected)
if(NOT rc EQUAL 0 OR NOT tree STREQUAL expected)
  message(FATAL_ERROR "dump of sample.card (exit ${rc}, ${err}):\n${tree}\nexpected:\n${expected}")
endif()

# The same bytes through standard input.
execute_process(COMMAND ${EMULATOR} ${DUMP} INPUT_FILE ${WORK}/sample.card
                OUTPUT_VARIABLE piped RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT piped STREQUAL expected)
  message(FATAL_ERROR "dump from standard input differs (exit ${rc}):\n${piped}")
endif()

execute_process(COMMAND ${EMULATOR} ${DUMP} ${WORK}/sample-cut.card
                OUTPUT_VARIABLE cut_tree ERROR_VARIABLE cut_err RESULT_VARIABLE rc)
if(rc EQUAL 0 OR NOT cut_err MATCHES "^damaged at offset [0-9]+: ")
  message(FATAL_ERROR "cut card not reported (exit ${rc}): ${cut_err}")
endif()
message(STATUS "cut card: ${cut_err}")
