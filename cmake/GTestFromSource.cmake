# GoogleTest built from its source tree inside this build, for targets that
# have no installed GoogleTest (cross builds). The source tree defines the
# targets GTest::gtest, GTest::gtest_main, GTest::gmock and GTest::gmock_main;
# a small package file makes find_package(GTest) accept them.
set(OMBRIX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree")
if(NOT EXISTS ${OMBRIX_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest source not found in ${OMBRIX_GTEST_SOURCE_DIR}: "
                      "run scripts/install-deps.sh (package googletest)")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${OMBRIX_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

foreach(_gtest_target gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${_gtest_target})
    add_library(GTest::${_gtest_target} ALIAS ${_gtest_target})
  endif()
endforeach()

set(_gtest_config_dir ${CMAKE_BINARY_DIR}/gtest-from-source)
file(WRITE ${_gtest_config_dir}/GTestConfig.cmake
  "# GoogleTest targets are defined by the source build above.\n")
set(GTest_DIR ${_gtest_config_dir} CACHE PATH "GoogleTest package built from source" FORCE)
