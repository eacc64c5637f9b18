# How programs of this tree hold the library: they link its objects (and the
# simulator's) rather than listing any of its sources, so each source is
# compiled once and a process holds one copy of the library's state.

# ombrix_link_library(TARGET [MODEM_SIM_OBJECTS]): links the library's objects
# into TARGET, and the modem client they call: the simulator's shared library,
# or with MODEM_SIM_OBJECTS the simulator's objects, for a program that
# reaches the simulator's insides. Either way the program holds one library
# and one simulator.
function(ombrix_link_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "MODEM_SIM_OBJECTS" "" "")
  if(arg_MODEM_SIM_OBJECTS)
    target_link_libraries(${target} PRIVATE ombrix_kel_adaptor_objects ombrix_modem_sim_objects)
  else()
    target_link_libraries(${target} PRIVATE ombrix_kel_adaptor_objects ombrix_modem_sim)
  endif()
  # Definitions of the program (__android_log_print, modem client functions,
  # POSIX calls of the fault kit) stay visible to the shared libraries it loads.
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
endfunction()

# Every build-system target below DIR, recursively.
function(_ombrix_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _ombrix_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The absolute paths of TARGET's own source files (generator expressions,
# such as another target's objects, are left out).
function(_ombrix_sources_of target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(base ${target} SOURCE_DIR)
  set(paths)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${base})
    list(APPEND paths ${path})
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# Fails the configure when a target other than the internal object libraries
# (every room's part of the library, and the simulator's) compiles one of
# their sources, or links the shared library next to the library's objects
# (two copies of its state in one program).
function(ombrix_check_sources_compiled_once)
  get_property(owners GLOBAL PROPERTY OMBRIX_LIBRARY_OBJECTS)
  list(APPEND owners ombrix_modem_sim_objects ombrix_trace)
  set(owned)
  foreach(owner IN LISTS owners)
    if(TARGET ${owner})
      _ombrix_sources_of(${owner} paths)
      list(APPEND owned ${paths})
    endif()
  endforeach()
  _ombrix_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    if(target IN_LIST owners)
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    _ombrix_sources_of(${target} paths)
    foreach(path IN LISTS paths)
      if(path IN_LIST owned)
        file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${path})
        message(FATAL_ERROR "${target} compiles ${shown}, which belongs to the library's objects: "
                            "link them with ombrix_link_library() instead")
      endif()
    endforeach()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(links AND "ombrix_kel_adaptor_objects" IN_LIST links AND "ombrix_kel_adaptor" IN_LIST links)
      message(FATAL_ERROR "${target} links both the library's objects and the shared library")
    endif()
  endforeach()
endfunction()
