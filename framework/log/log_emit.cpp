#include <android/log.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <initializer_list>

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

// A text and its length, so that each length is measured once per message.
struct Text {
  const char* chars;
  size_t length;
};

Text text(const char* chars) { return Text{chars, strlen(chars)}; }

const Text kOpen = {"[", 1};
const Text kDash = {"-", 1};
const Text kClose = {"] ", 2};

// Writes the texts one after the other into out, cut to size - 1 characters
// and terminated, and returns the length of the whole text: the result of
// snprintf with a format of "%s" conversions only (-1 past INT_MAX), without
// its format parsing, which costs more than the copies on every message.
int join(char* out, size_t size, std::initializer_list<Text> texts) {
  size_t total = 0;
  size_t used = 0;
  for (const Text& t : texts) {
    total += t.length;
    const size_t room = size - 1 - used;
    const size_t copied = t.length < room ? t.length : room;
    memcpy(out + used, t.chars, copied);
    used += copied;
  }
  out[used] = '\0';
  return total > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(total);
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

  const Text stored = text(message);
  const Text tagText = tag != nullptr ? text(tag) : Text{"", 0};
  const Text globalTag = text(global_tag);

  int line_len;
  if (message_len > 0) {
    line_len = tag != nullptr ? join(line, sizeof line, {kOpen, tagText, kClose, stored})
                              : join(line, sizeof line, {stored});
  } else if (tag != nullptr) {
    line_len = join(line, sizeof line, {kOpen, tagText, kClose, text(kFormatError)});
  } else {
    memcpy(line, kFormatError, sizeof kFormatError);
    line_len = static_cast<int>(sizeof kFormatError - 1);
  }

  if (line_len <= 0) {
    __android_log_print(ANDROID_LOG_ERROR, global_tag, "%s", kInternalFormatError);
    const Text error = text(kFormatError);
    int out_len = tag != nullptr ? join(line, sizeof line, {kOpen, globalTag, kDash, tagText, kClose, error})
                                 : join(line, sizeof line, {kOpen, globalTag, kClose, error});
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

  int out_len = tag != nullptr ? join(line, sizeof line, {kOpen, globalTag, kDash, tagText, kClose, stored})
                               : join(line, sizeof line, {kOpen, globalTag, kClose, stored});
  puts(out_len > 0 ? line : kInternalFormatError);
  errno = saved_errno;
}

}  // namespace vx_loc_fw
