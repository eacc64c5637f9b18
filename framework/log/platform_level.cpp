// Reads the platform's log threshold through liblog (platform_level.h).
#include "platform_level.h"

#include <android/log.h>

// Both calls came to liblog later than __android_log_print: where the
// library runs on an older one they are missing, and there is no setting.
#pragma weak __android_log_is_loggable
#pragma weak __android_log_get_minimum_priority

namespace vx_loc_fw {

namespace {

ERROR_LEVEL level_of(int priority) {
  switch (priority) {
    case ANDROID_LOG_VERBOSE: return EL_VERBOSE;
    case ANDROID_LOG_DEBUG: return EL_DEBUG;
    case ANDROID_LOG_INFO: return EL_INFO;
    case ANDROID_LOG_WARN: return EL_WARNING;
    case ANDROID_LOG_ERROR: return EL_ERROR;
  }
  return static_cast<ERROR_LEVEL>(0);
}

}  // namespace

ERROR_LEVEL platform_level(const char* tag) {
  if (&__android_log_is_loggable == nullptr || &__android_log_get_minimum_priority == nullptr) {
    return kNoPlatformLevel;
  }
#if !defined(__ANDROID__)
  // A host's liblog answers from the minimum priority alone, with info when
  // none was set; only one the process set is a setting.
  if (__android_log_get_minimum_priority() == ANDROID_LOG_DEFAULT) return kNoPlatformLevel;
#endif
  // Where nothing is set, the answer is the default the caller passes; so
  // an answer that does not follow the default comes from a setting.
  for (int priority = ANDROID_LOG_VERBOSE; priority <= ANDROID_LOG_FATAL; ++priority) {
    const bool closed = __android_log_is_loggable(priority, tag, ANDROID_LOG_SILENT) != 0;
    const bool open = __android_log_is_loggable(priority, tag, ANDROID_LOG_VERBOSE) != 0;
    if (closed != open) return kNoPlatformLevel;
    if (open) return level_of(priority);
  }
  return static_cast<ERROR_LEVEL>(0);
}

}  // namespace vx_loc_fw
