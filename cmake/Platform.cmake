# Platform libraries the library links against: the Android log library, the
# JNI headers and POSIX threads. On Android they come with the NDK; on a Linux
# host from Debian's packages (android-liblog-dev, openjdk-17-jdk-headless).
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

add_library(ombrix::android_log INTERFACE IMPORTED)
add_library(ombrix::jni INTERFACE IMPORTED)

if(ANDROID)
  target_link_libraries(ombrix::android_log INTERFACE log)
else()
  if(NOT OMBRIX_ANDROID_LOG_LIBRARY)
    if(CMAKE_LIBRARY_ARCHITECTURE)
      set(_log_hint /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android)
    endif()
    find_library(OMBRIX_ANDROID_LOG_LIBRARY NAMES log PATHS ${_log_hint} NO_DEFAULT_PATH)
  endif()
  find_path(OMBRIX_ANDROID_LOG_INCLUDE android/log.h PATHS /usr/include/android NO_DEFAULT_PATH)
  if(NOT OMBRIX_ANDROID_LOG_LIBRARY OR NOT OMBRIX_ANDROID_LOG_INCLUDE)
    message(FATAL_ERROR "Android log library not found: run scripts/install-deps.sh")
  endif()
  target_include_directories(ombrix::android_log INTERFACE ${OMBRIX_ANDROID_LOG_INCLUDE})
  target_link_libraries(ombrix::android_log INTERFACE ${OMBRIX_ANDROID_LOG_LIBRARY})
  get_filename_component(_log_dir ${OMBRIX_ANDROID_LOG_LIBRARY} DIRECTORY)
  # liblog lives outside the default search path; record it in the binaries.
  set(CMAKE_BUILD_RPATH ${CMAKE_BUILD_RPATH} ${_log_dir})
  set(OMBRIX_ANDROID_LOG_DIR ${_log_dir} CACHE INTERNAL "")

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
endif()
