# Platform libraries the library links against: the Android log library, the
# JNI headers and POSIX threads. On Android they come with the NDK; on a Linux
# host from Debian's packages (android-liblog-dev, openjdk-17-jdk-headless).
# The 32-bit ARM test build links a stand-in of the log library instead.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# The test framework: the installed GoogleTest package, or (cross builds, whose
# target has no such package) GoogleTest built here from its source tree.
option(OMBRIX_GTEST_FROM_SOURCE "Build GoogleTest from its source tree instead of using the package" OFF)
if(OMBRIX_BUILD_TESTS AND OMBRIX_GTEST_FROM_SOURCE)
  include(${CMAKE_CURRENT_LIST_DIR}/GTestFromSource.cmake)
endif()

# Each function and object in a section of its own, so that the linker drops
# what nothing reaches: the library ships on phones, where its size counts.
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(LINKER:--gc-sections)
# On 32-bit ARM, the phones' architecture, Release optimises for size: there
# -O3's extra inlining costs about 8 KB and -O2's another 4 KB, on code whose
# time goes into system calls and the modem.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm" OR ANDROID_ABI STREQUAL "armeabi-v7a")
  add_compile_options($<$<CONFIG:Release>:-Os>)
endif()

add_library(ombrix::android_log INTERFACE IMPORTED)
add_library(ombrix::jni INTERFACE IMPORTED)

option(OMBRIX_ANDROID_LOG_STANDIN
       "Link a minimal stand-in of the Android log library (32-bit ARM test builds)" OFF)

if(ANDROID)
  # The NDK's sysroot holds jni.h and liblog.
  target_link_libraries(ombrix::android_log INTERFACE log)
  return()
endif()

# Debian's log headers are the same for every architecture; they lie outside a
# cross compiler's own tree.
find_path(OMBRIX_ANDROID_LOG_INCLUDE android/log.h PATHS /usr/include/android
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT OMBRIX_ANDROID_LOG_INCLUDE)
  message(FATAL_ERROR "android/log.h not found: run scripts/install-deps.sh")
endif()
target_include_directories(ombrix::android_log INTERFACE ${OMBRIX_ANDROID_LOG_INCLUDE})

if(OMBRIX_ANDROID_LOG_STANDIN)
  add_library(ombrix_android_log_standin SHARED
              ${CMAKE_CURRENT_LIST_DIR}/../tests/android_log_standin/android_log_standin.c)
  set_target_properties(ombrix_android_log_standin PROPERTIES OUTPUT_NAME log)
  target_include_directories(ombrix_android_log_standin PRIVATE ${OMBRIX_ANDROID_LOG_INCLUDE})
  target_link_libraries(ombrix::android_log INTERFACE ombrix_android_log_standin)
else()
  if(NOT OMBRIX_ANDROID_LOG_LIBRARY)
    if(CMAKE_LIBRARY_ARCHITECTURE)
      set(_log_hint /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android)
    endif()
    # The multiarch directory names the target architecture.
    find_library(OMBRIX_ANDROID_LOG_LIBRARY NAMES log PATHS ${_log_hint}
                 NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  endif()
  if(NOT OMBRIX_ANDROID_LOG_LIBRARY)
    message(FATAL_ERROR "Android log library not found for ${CMAKE_LIBRARY_ARCHITECTURE}: "
                        "run scripts/install-deps.sh")
  endif()
  target_link_libraries(ombrix::android_log INTERFACE ${OMBRIX_ANDROID_LOG_LIBRARY})
  get_filename_component(_log_dir ${OMBRIX_ANDROID_LOG_LIBRARY} DIRECTORY)
  # liblog lives outside the default search path; record it in the binaries.
  set(CMAKE_BUILD_RPATH ${CMAKE_BUILD_RPATH} ${_log_dir})
  set(OMBRIX_ANDROID_LOG_DIR ${_log_dir} CACHE INTERNAL "")
endif()

# jni.h: the host JDK's headers serve a cross build as well, since jni_md.h
# picks the widths of jint and jlong from the target's data model.
if(NOT OMBRIX_JNI_INCLUDE)
  if(NOT JAVA_HOME AND DEFINED ENV{JAVA_HOME})
    set(JAVA_HOME $ENV{JAVA_HOME})
  endif()
  find_path(OMBRIX_JNI_INCLUDE jni.h
    PATHS ${JAVA_HOME}/include /usr/lib/jvm/java-17-openjdk-amd64/include
          /usr/lib/jvm/java-17-openjdk-arm64/include /usr/lib/jvm/default-java/include
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
endif()
if(NOT OMBRIX_JNI_INCLUDE)
  message(FATAL_ERROR "jni.h not found: run scripts/install-deps.sh or set JAVA_HOME")
endif()
target_include_directories(ombrix::jni INTERFACE ${OMBRIX_JNI_INCLUDE} ${OMBRIX_JNI_INCLUDE}/linux)
