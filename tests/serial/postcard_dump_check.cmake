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

# Hostile input: each case gives its exit status and what standard error must
# hold; standard output must stay small and show no byte of a name raw.
function(expect_dump name want_rc err_pattern)
  execute_process(COMMAND ${EMULATOR} ${DUMP} ${WORK}/${name}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  string(LENGTH "${out}" out_length)
  if(NOT rc EQUAL want_rc OR NOT err MATCHES "${err_pattern}" OR out_length GREATER 20000)
    message(FATAL_ERROR "${name}: exit ${rc} (want ${want_rc}), ${out_length} bytes out, error: ${err}")
  endif()
  set(dump_out "${out}" PARENT_SCOPE)
endfunction()

expect_dump(deep.card 1 "^damaged at offset [0-9]+: cards nested more than 64 deep\n$")
expect_dump(nul-name.card 1 "^damaged at offset 9: name holds a 0 byte before its end\n$")
expect_dump(huge-length.card 1 "the length word promises 4294967299 bytes")
expect_dump(forged-name.card 0 "^$")
if(NOT dump_out STREQUAL "postcard  (28 bytes)\n  x\\x0aforged  \\x1b[2J  int32  1\n")
  message(FATAL_ERROR "forged-name.card printed raw:\n${dump_out}")
endif()

# Input that never ends is read only as far as its length word says.
if(EXISTS /dev/zero)
  execute_process(COMMAND ${EMULATOR} ${DUMP} /dev/zero OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE rc
                  TIMEOUT 60)
  if(NOT rc EQUAL 1 OR NOT err MATCHES "^damaged at offset 0: length word is 0")
    message(FATAL_ERROR "/dev/zero: exit ${rc}, ${err}")
  endif()
endif()
# A tree that cannot be written is a failure; a directory names the cause.
if(EXISTS /dev/full)
  execute_process(COMMAND ${EMULATOR} ${DUMP} ${WORK}/sample.card OUTPUT_FILE /dev/full
                  ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(rc EQUAL 0 OR NOT err MATCHES "^write error: .+")
    message(FATAL_ERROR "output to /dev/full: exit ${rc}, ${err}")
  endif()
endif()
execute_process(COMMAND ${EMULATOR} ${DUMP} ${WORK} OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2 OR NOT err MATCHES "read error: [A-Za-z]")
  message(FATAL_ERROR "a directory as input: exit ${rc}, ${err}")
endif()
