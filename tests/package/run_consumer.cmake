# cmake --install into WORK_DIR/prefix, then, against that prefix alone:
# - the installed tree holds the library, postcard_dump with the schemas of its
#   JSON lines, the example settings file, the pkg-config file and (with a
#   JDK) the jar, and nothing of the tests (the simulator's Java control
#   classes and their probe);
# - postcard_dump --help prints its usage;
# - the consumer project builds, with and without run-time type information,
#   and both programs run; postcard_dump prints the postcard each one wrote;
# - the settings example reads a number, or names why it could not; built
#   once more with the flags pkg-config gives for the installed tree;
# - with a JDK, JAVA_PROGRAM compiles and runs on the installed jar.
set(prefix ${WORK_DIR}/prefix)
set(consumer_build ${WORK_DIR}/consumer)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# run(what command...): fails unless the command exits 0; its standard output
# and error, together, land in `output`.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# expect(what regex): fails unless `output` of the caller matches regex.
function(expect what regex)
  if(NOT output MATCHES "${regex}")
    message(FATAL_ERROR "${what}: no match for \"${regex}\" in:\n${output}")
  endif()
endfunction()

run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(installed ${LIBDIR}/libombrix_kel_adaptor.so ${BINDIR}/postcard_dump ${SCHEMADIR}/exchange.schema.json
    ${SCHEMADIR}/trace.schema.json ${DATADIR}/ombrix_kel_adaptor/ombrix.conf ${LIBDIR}/pkgconfig/ombrix_kel_adaptor.pc)
set(java_enabled FALSE)
if(JAVAC AND JAVA)
  set(java_enabled TRUE)
  list(APPEND installed ${JARDIR}/kel-adaptor.jar)
endif()
foreach(file IN LISTS installed)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the installed tree has no ${file}")
  endif()
endforeach()
foreach(file ${LIBDIR}/libombrix_modem_sim_probe.so ${JARDIR}/modem-sim.jar)
  if(EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the installed tree holds ${file}, which serves this tree's tests only")
  endif()
endforeach()

set(dump ${prefix}/${BINDIR}/postcard_dump)
execute_process(COMMAND ${dump} --help RESULT_VARIABLE rc OUTPUT_VARIABLE output)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "postcard_dump --help exited with ${rc}")
endif()
expect("postcard_dump --help" "^usage: [^\n]*postcard_dump \\[--trace | --modem | --summary\\] \\[FILE\\]")

run("consumer configure" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${consumer_build} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
run("consumer build" ${CMAKE_COMMAND} --build ${consumer_build})

set(config ${WORK_DIR}/consumer.conf)
file(WRITE ${config} "# read by the consumer\nANSWER = 42\n")
foreach(consumer package_consumer package_consumer_no_rtti)
  set(card ${WORK_DIR}/${consumer}.card)
  run("${consumer}" ${consumer_build}/${consumer} ${config} ${card})
  message(STATUS "${consumer}:\n${output}")
  if(consumer MATCHES "no_rtti")
    expect("${consumer}" "built without run-time type information")
  else()
    expect("${consumer}" "built with run-time type information")
  endif()
  expect("${consumer}" "thread, waitable, configuration and postcard all worked")
  run("postcard_dump of ${consumer}'s postcard" ${dump} ${card})
  expect("postcard_dump" "answer[^\n]*42")
  expect("postcard_dump" "text[^\n]*\"written by the consumer\"")
endforeach()

# The settings example: a number, an absent name (the default), a value with
# text after the number and a file that cannot be read (each named in words;
# the library's own log lines come before).
set(settings_cases
  "RETRIES = 5\n" 0 "^retries 5\n$"
  "OTHER = 1\n" 0 "^retries 3\n$"
  "RETRIES = 5 times\n" 1 "\nRETRIES: text follows the number \\(code 104\\)\nretries 3\n$"
  MISSING 1 "\nRETRIES: the file was not loaded \\(code 2\\)\nretries 3\n$")
set(index 0)
while(settings_cases)
  list(POP_FRONT settings_cases content status regex)
  set(settings ${WORK_DIR}/settings_${index}.conf)
  if(content STREQUAL "MISSING")
    set(settings ${WORK_DIR}/no_such_settings.conf)
  else()
    string(REPLACE "\\n" "\n" content "${content}")
    file(WRITE ${settings} "${content}")
  endif()
  execute_process(COMMAND ${consumer_build}/settings_example ${settings} RESULT_VARIABLE rc OUTPUT_VARIABLE output
                  ERROR_QUIET)
  if(NOT rc EQUAL status)
    message(FATAL_ERROR "settings_example on \"${content}\" exited ${rc}, not ${status}:\n${output}")
  endif()
  expect("settings_example on \"${content}\"" "${regex}")
  math(EXPR index "${index} + 1")
endwhile()

# The settings example once more, built with what pkg-config says of the
# installed tree alone.
if(PKG_CONFIG)
  set(pc_env ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig PKG_CONFIG_LIBDIR=)
  run("pkg-config" ${pc_env} ${PKG_CONFIG} --cflags --libs ombrix_kel_adaptor)
  string(STRIP "${output}" pc_flags)
  separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
  run("pkg-config libdir" ${pc_env} ${PKG_CONFIG} --variable=libdir ombrix_kel_adaptor)
  string(STRIP "${output}" pc_libdir)
  run("pkg-config consumer build" ${CXX_COMPILER} -std=c++17 -o ${WORK_DIR}/settings_example_pc
      ${CONSUMER_DIR}/settings_example.cpp ${pc_flags} -Wl,-rpath,${pc_libdir})
  file(WRITE ${WORK_DIR}/settings_pc.conf "RETRIES = 7\n")
  run("pkg-config consumer" ${WORK_DIR}/settings_example_pc ${WORK_DIR}/settings_pc.conf)
  expect("pkg-config consumer" "^retries 7\n$")
else()
  message(FATAL_ERROR "no pkg-config: the pkg-config file cannot be checked")
endif()

if(java_enabled)
  set(classpath ${prefix}/${JARDIR}/kel-adaptor.jar)
  run("javac" ${JAVAC} -cp ${classpath} -d ${WORK_DIR}/java ${JAVA_PROGRAM})
  run("java" ${JAVA} -cp ${classpath}:${WORK_DIR}/java -Djava.library.path=${prefix}/${LIBDIR} FixOnce)
  message(STATUS "FixOnce: ${output}")
  expect("FixOnce" "init 0, connect 0, getKelFix 0: lat ")
  expect("FixOnce" "sendWiFiScan 0: success")
endif()
