#include <android/log.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "log/log_state.h"

namespace vx_loc_fw {

char global_tag[kGlobalTagSize] = "VXALOG";
ERROR_LEVEL global_level = static_cast<ERROR_LEVEL>(0);
Mutex* log_mutex = nullptr;
LocalLevelList* local_levels = nullptr;

namespace {

const char kFormatError[] = "log subsystem message format error";
const char kInternalFormatError[] = "Internal error in log subsystem: format error";
const char kUnknownLevel[] = "Internal error in log subsystem: unknown log level";

int android_priority(ERROR_LEVEL level) {
  switch (level) {
    case EL_ERROR: return ANDROID_LOG_ERROR;
    case EL_WARNING: return ANDROID_LOG_WARN;
    case EL_INFO: return ANDROID_LOG_INFO;
    case EL_DEBUG: return ANDROID_LOG_DEBUG;
    case EL_VERBOSE: return ANDROID_LOG_VERBOSE;
  }
  return ANDROID_LOG_UNKNOWN;
}

}  // namespace

LocalLogLevelItem* find_local_level(const char* tag) {
  if (local_levels == nullptr || tag == nullptr) return nullptr;
  for (LocalLevelList::Iterator it = local_levels->begin(); it != local_levels->end(); ++it) {
    if (it->tag != nullptr && strcmp(it->tag, tag) == 0) return &*it;
  }
  return nullptr;
}

void log_emit(const char* tag, ERROR_LEVEL level, const char* format, va_list args,
              bool consult_table) {
  const LocalLogLevelItem* item = consult_table ? find_local_level(tag) : nullptr;
  // log_error_no_lock reads the level without the log mutex while a setter
  // may store it, so both sides use atomic accesses.
  ERROR_LEVEL threshold = item != nullptr ? item->level : __atomic_load_n(&global_level, __ATOMIC_RELAXED);
  if (level > threshold) return;

  // Logging must not disturb the caller's view of errno.
  int saved_errno = errno;
  char message[kLogBufferSize];
  char line[kLogBufferSize];

  int message_len = format != nullptr ? vsnprintf(message, sizeof message, format, args) : -1;
  if (message_len < 0) message[0] = '\0';

  int line_len;
  if (message_len > 0) {
    line_len = tag != nullptr ? snprintf(line, sizeof line, "[%s] %s", tag, message)
                              : snprintf(line, sizeof line, "%s", message);
  } else if (tag != nullptr) {
    line_len = snprintf(line, sizeof line, "[%s] %s", tag, kFormatError);
  } else {
    memcpy(line, kFormatError, sizeof kFormatError);
    line_len = static_cast<int>(sizeof kFormatError - 1);
  }

  if (line_len <= 0) {
    __android_log_print(ANDROID_LOG_ERROR, global_tag, "%s", kInternalFormatError);
    int out_len = tag != nullptr ? snprintf(line, sizeof line, "[%s-%s] %s", global_tag, tag, kFormatError)
                                 : snprintf(line, sizeof line, "[%s] %s", global_tag, kFormatError);
    puts(out_len > 0 ? line : kInternalFormatError);
    errno = saved_errno;
    return;
  }

  int priority = android_priority(level);
  if (priority == ANDROID_LOG_UNKNOWN) {
    __android_log_print(ANDROID_LOG_ERROR, global_tag, "%s", kUnknownLevel);
  } else {
    __android_log_print(priority, global_tag, "%s", line);
  }

  int out_len = tag != nullptr ? snprintf(line, sizeof line, "[%s-%s] %s", global_tag, tag, message)
                               : snprintf(line, sizeof line, "[%s] %s", global_tag, message);
  puts(out_len > 0 ? line : kInternalFormatError);
  errno = saved_errno;
}

}  // namespace vx_loc_fw
