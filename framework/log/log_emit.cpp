// The level-independent part of every message: both lines built once, the
// Android record and the standard-output line written, errno kept.
#include <android/log.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "base/scoped_errno.h"
#include "log_state.h"
#include "message_format.h"
#include "stdout_lines.h"

namespace vx_loc_fw {

namespace {
const char kInitialTag[] = "VXALOG";
}  // namespace

std::atomic<const char*> global_tag{kInitialTag};
std::atomic<ERROR_LEVEL> global_level{static_cast<ERROR_LEVEL>(0)};
std::atomic<ERROR_LEVEL> highest_level{static_cast<ERROR_LEVEL>(0)};
std::atomic<ERROR_LEVEL> platform_threshold{kNoPlatformLevel};
std::atomic<CheckedMutex*> log_mutex{nullptr};
std::atomic<LevelTable*> local_levels{nullptr};
LevelTable level_table;
LogSettings log_settings;

const char* current_global_tag() { return global_tag.load(std::memory_order_acquire); }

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

// The internal error text on standard output, for a line that cannot be
// built.
void put_internal_error() {
  char line[sizeof kInternalFormatError + 1];
  memcpy(line, kInternalFormatError, sizeof kInternalFormatError);
  stdout_lines.write(line, sizeof kInternalFormatError - 1);
}

size_t cut(size_t length) { return length < kLogBufferSize - 1 ? length : kLogBufferSize - 1; }

// Appends text to a line of kLogBufferSize bytes, keeping what fits.
void append(char* line, size_t* used, const char* text, size_t length) {
  const size_t room = kLogBufferSize - 1 - *used;
  const size_t kept = length < room ? length : room;
  memcpy(line + *used, text, kept);
  *used += kept;
}

}  // namespace

void log_write(const char* tag, ERROR_LEVEL level, unsigned routes, const char* format, va_list args) {
  ScopedErrno keep_errno;  // logging must not disturb the caller's view of errno
  // Acquire: the copy the pointer names is complete.
  const char* const global = current_global_tag();
  const size_t global_len = strlen(global);
  const size_t tag_len = tag != nullptr ? strlen(tag) : 0;

  // Both lines are built once, in one buffer: the standard-output line
  // "[global-tag] message" ("[global] message" without a tag), whose tail
  // "tag] message" is the Android text once a '[' stands in for the '-'.
  // Each is cut to kLogBufferSize - 1 characters as if it had a buffer of
  // its own; the message is formatted in place, cut likewise.
  char line[1 + (kGlobalTagSize - 1) + 1 + (kLogBufferSize - 1) + 2 + kLogBufferSize];
  size_t at = 0;
  line[at++] = '[';
  memcpy(line + at, global, global_len);
  at += global_len;
  const size_t android_at = at;
  if (tag != nullptr) {
    line[at++] = '-';
    const size_t kept = cut(tag_len);  // enough for either line
    memcpy(line + at, tag, kept);
    at += kept;
  }
  line[at++] = ']';
  line[at++] = ' ';
  char* const message = line + at;
  const int message_len = format != nullptr ? format_message(message, kLogBufferSize, format, args) : -1;
  if (message_len < 0) message[0] = '\0';
  const size_t stored_len = strlen(message);

  const size_t tag_part = tag != nullptr ? 1 + tag_len + 2 : 0;  // "[tag] "
  const size_t android_len = tag_part + (message_len > 0 ? stored_len : sizeof kFormatError - 1);
  const bool to_android = (routes & kToAndroid) != 0;
  const bool to_stdout = (routes & kToStdout) != 0;
  if (android_len > static_cast<size_t>(INT_MAX)) {
    // Neither line can be built.
    if (to_android) __android_log_print(ANDROID_LOG_ERROR, global, "%s", kInternalFormatError);
    if (to_stdout) put_internal_error();
    return;
  }

  const int priority = android_priority(level);
  if (!to_android) {
    // The platform's threshold keeps this one from the Android log.
  } else if (priority == ANDROID_LOG_UNKNOWN) {
    __android_log_print(ANDROID_LOG_ERROR, global, "%s", kUnknownLevel);
  } else if (message_len <= 0) {
    // An empty or failed message: the Android text says so, the
    // standard-output line keeps what the message buffer holds.
    char error[kLogBufferSize];
    size_t n = 0;
    if (tag != nullptr) {
      append(error, &n, "[", 1);
      append(error, &n, tag, tag_len);
      append(error, &n, "] ", 2);
    }
    append(error, &n, kFormatError, sizeof kFormatError - 1);
    error[n] = '\0';
    __android_log_print(priority, global, "%s", error);
  } else if (tag == nullptr) {
    __android_log_print(priority, global, "%s", message);
  } else {
    const size_t end = android_at + cut(android_len);
    const char saved = line[end];
    line[android_at] = '[';
    line[end] = '\0';
    __android_log_print(priority, global, "%s", line + android_at);
    line[end] = saved;
    line[android_at] = '-';
  }

  if (!to_stdout) return;
  const size_t out_len = 1 + global_len + (tag != nullptr ? 1 + tag_len : 0) + 2 + stored_len;
  if (out_len > static_cast<size_t>(INT_MAX)) {
    put_internal_error();
    return;
  }
  stdout_lines.write(line, cut(out_len));
}

}  // namespace vx_loc_fw
