#include <android/log.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "log/log_state.h"
#include "log/scoped_errno.h"
#include "log/stdout_lines.h"

namespace vx_loc_fw {

SharedTag global_tag("VXALOG");
ERROR_LEVEL global_level = static_cast<ERROR_LEVEL>(0);
Mutex* log_mutex = nullptr;
LocalLevelList* local_levels = nullptr;
int local_level_count = 0;
ReaderEpochs local_level_readers;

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

// The threshold that applies to the tag, found without a lock. While the
// table is empty, as it usually is, only the global level is read.
ERROR_LEVEL threshold_for(const char* tag) {
  if (tag != nullptr && __atomic_load_n(&local_level_count, __ATOMIC_RELAXED) > 0) {
    const int slot = local_level_readers.enter();
    const LocalLogLevelItem* item = find_local_level(tag);
    const bool found = item != nullptr;
    const ERROR_LEVEL level = found ? item->load_level() : EL_ERROR;
    local_level_readers.leave(slot);
    if (found) return level;
  }
  return __atomic_load_n(&global_level, __ATOMIC_RELAXED);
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

// Puts the built standard-output line out, or the internal error text when
// it could not be built.
void put_line(const char* line, int length) {
  if (length > 0) {
    const size_t kept = static_cast<size_t>(length) < kLogBufferSize - 1 ? length : kLogBufferSize - 1;
    stdout_lines.write(line, kept);
  } else {
    stdout_lines.write(kInternalFormatError, sizeof kInternalFormatError - 1);
  }
}

}  // namespace

LocalLogLevelItem* find_local_level(const char* tag) {
  LocalLevelList* table = __atomic_load_n(&local_levels, __ATOMIC_SEQ_CST);
  return table != nullptr ? table->find(tag) : nullptr;
}

void log_emit(const char* tag, ERROR_LEVEL level, const char* format, va_list args) {
  if (level > threshold_for(tag)) return;

  ScopedErrno keep_errno;  // logging must not disturb the caller's view of errno
  char message[kLogBufferSize];
  char line[kLogBufferSize];
  char global[kGlobalTagSize];

  int message_len = format != nullptr ? vsnprintf(message, sizeof message, format, args) : -1;
  if (message_len < 0) message[0] = '\0';

  const Text stored = text(message);
  const Text tagText = tag != nullptr ? text(tag) : Text{"", 0};
  const Text globalTag = Text{global, global_tag.load(global)};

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
    __android_log_print(ANDROID_LOG_ERROR, global, "%s", kInternalFormatError);
    const Text error = text(kFormatError);
    put_line(line, tag != nullptr ? join(line, sizeof line, {kOpen, globalTag, kDash, tagText, kClose, error})
                                  : join(line, sizeof line, {kOpen, globalTag, kClose, error}));
    return;
  }

  int priority = android_priority(level);
  if (priority == ANDROID_LOG_UNKNOWN) {
    __android_log_print(ANDROID_LOG_ERROR, global, "%s", kUnknownLevel);
  } else {
    __android_log_print(priority, global, "%s", line);
  }

  put_line(line, tag != nullptr ? join(line, sizeof line, {kOpen, globalTag, kDash, tagText, kClose, stored})
                                : join(line, sizeof line, {kOpen, globalTag, kClose, stored}));
}

}  // namespace vx_loc_fw
