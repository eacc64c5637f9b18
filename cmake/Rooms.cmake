# Rooms: the folders of the tree and the walls between them.
#
# A room is a folder with one job (framework/log, adaptor, tools, ...). Its
# headers are private to it: its own targets find them in its folder, and no
# other target has that folder on its include path. What other rooms may
# include of it is declared on the first line of its CMakeLists.txt:
#
#   ombrix_room(log INTERNAL log_internal.h PUBLIC log.h)
#
#   INTERFACE  headers the room exists to offer to everyone (the modem
#              client's declarations, the simulator's control API, the
#              primitives of framework/base)
#   INTERNAL   what another room needs of its inside, in a header whose name
#              ends in _internal.h
#   PUBLIC     the headers of include/vx_loc_fw/ that the room implements
#
# Other rooms reach the INTERFACE and INTERNAL headers through one generated
# folder of forwarding headers, where a framework room's are spelled with its
# folder's name ("log/log_internal.h", "base/plain_mutex.h") and any other
# room's by the file name alone ("loc_client.h", also for a header listed in a
# subfolder such as include/reference_track.h). Within a room, headers are
# included by their file name, found beside the including file.
#
# A test folder names the rooms it tests on its first line, and its programs
# may include those rooms' private headers as well:
#
#   ombrix_tests_of(sync)
#
# scripts/include-graph.py reads these same lines: at the end of every
# configure it refuses an include of another room's private header and any
# cycle between rooms (ombrix_check_walls), and run by hand it draws the
# graph. Adding a room is its ombrix_room line.

set(OMBRIX_SHARED_HEADERS_DIR ${PROJECT_BINARY_DIR}/shared_headers)
file(MAKE_DIRECTORY ${OMBRIX_SHARED_HEADERS_DIR})

# What every target of the tree may include: the public headers, the header
# the build writes (time_t_width.h) and the rooms' shared headers.
add_library(ombrix_headers INTERFACE)
target_include_directories(ombrix_headers INTERFACE
  ${PROJECT_SOURCE_DIR}/include ${PROJECT_BINARY_DIR}/include ${OMBRIX_SHARED_HEADERS_DIR})

# ombrix_room(NAME [INTERFACE header...] [INTERNAL header...] [PUBLIC header...])
function(ombrix_room name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "INTERFACE;INTERNAL;PUBLIC")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ombrix_room(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  get_property(known GLOBAL PROPERTY OMBRIX_ROOMS)
  if(name IN_LIST known)
    message(FATAL_ERROR "ombrix_room(${name}): a room of that name exists already")
  endif()
  set_property(GLOBAL APPEND PROPERTY OMBRIX_ROOMS ${name})
  set_property(GLOBAL PROPERTY OMBRIX_ROOM_DIR_${name} ${CMAKE_CURRENT_SOURCE_DIR})

  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(parent ${folder} DIRECTORY)
  set(prefix "")
  if(parent STREQUAL "framework")
    get_filename_component(prefix ${folder} NAME)
    set(prefix "${prefix}/")
  endif()
  foreach(header IN LISTS arg_INTERNAL)
    if(NOT header MATCHES "_internal\\.h$")
      message(FATAL_ERROR "ombrix_room(${name}): ${header} is listed INTERNAL, so its name must end in _internal.h")
    endif()
  endforeach()
  foreach(header IN LISTS arg_INTERFACE arg_INTERNAL)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "ombrix_room(${name}): ${folder}/${header} does not exist")
    endif()
    get_filename_component(file_name ${header} NAME)
    file(CONFIGURE OUTPUT ${OMBRIX_SHARED_HEADERS_DIR}/${prefix}${file_name} CONTENT
"// Written by the build: the shared header ${folder}/${header} of the room ${name}.
#include \"${CMAKE_CURRENT_SOURCE_DIR}/${header}\"
" @ONLY)
  endforeach()
  set(OMBRIX_ROOM ${name} PARENT_SCOPE)
endfunction()

# ombrix_room_target(TARGET): TARGET belongs to the room of the current
# folder: it finds the room's private headers and everything shared.
function(ombrix_room_target target)
  if(NOT OMBRIX_ROOM)
    message(FATAL_ERROR "ombrix_room_target(${target}) outside a room")
  endif()
  get_property(dir GLOBAL PROPERTY OMBRIX_ROOM_DIR_${OMBRIX_ROOM})
  target_include_directories(${target} PRIVATE ${dir})
  target_link_libraries(${target} PUBLIC ombrix_headers)
endfunction()

# ombrix_room_objects(source...): the current room's part of the library, an
# object library ombrix_<room>_objects compiled like every library source.
function(ombrix_room_objects)
  set(target ombrix_${OMBRIX_ROOM}_objects)
  add_library(${target} OBJECT ${ARGN})
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  # With run-time type information: a consumer built with the compiler's
  # defaults that derives from a public class (WaitableBase, Runnable) needs
  # the base's type information, and its dynamic_cast or typeid on an object
  # the library made reads it through the object's vtable. It costs about 5 %
  # of the library's code and data. Consumers built with -fno-rtti link as
  # well.
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>)
  target_link_libraries(${target} PUBLIC ombrix::android_log ombrix::jni Threads::Threads)
  ombrix_room_target(${target})
  set_property(GLOBAL APPEND PROPERTY OMBRIX_LIBRARY_OBJECTS ${target})
endfunction()

# ombrix_tests_of(room...): the rooms whose private headers the programs of
# the current test folder may include.
macro(ombrix_tests_of)
  set(OMBRIX_TESTED_ROOMS ${ARGN})
endmacro()

# ombrix_reach_tested_rooms(TARGET): TARGET, a program of a test folder,
# finds the private headers of the rooms that folder tests.
function(ombrix_reach_tested_rooms target)
  target_link_libraries(${target} PRIVATE ombrix_headers)
  foreach(room IN LISTS OMBRIX_TESTED_ROOMS)
    get_property(dir GLOBAL PROPERTY OMBRIX_ROOM_DIR_${room})
    if(NOT dir)
      message(FATAL_ERROR "${target} tests the room ${room}, which is not declared (yet)")
    endif()
    target_include_directories(${target} PRIVATE ${dir})
  endforeach()
endfunction()

# Refuses the configure when a file includes another room's private header or
# the rooms' includes form a cycle (scripts/include-graph.py --check).
function(ombrix_check_walls)
  find_package(Python3 COMPONENTS Interpreter QUIET)
  if(NOT Python3_FOUND)
    if(OMBRIX_REQUIRE_ALL_SUITES)
      message(FATAL_ERROR "No python3: the include walls cannot be checked")
    endif()
    message(WARNING "No python3: the include walls are not checked")
    return()
  endif()
  execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/include-graph.py --check
                          ${PROJECT_SOURCE_DIR}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "The include walls between rooms are broken:\n${out}")
  endif()
endfunction()
