#include <stdarg.h>

#include "log/log_state.h"

namespace vx_loc_fw {

namespace {

// Depth of locked log calls on this thread. A report raised while the thread
// is already inside one (the log mutex's own AutoLock failing) is written
// without the lock, so it neither deadlocks nor recurses.
thread_local int t_log_depth = 0;

void log_locked(const char* tag, ERROR_LEVEL level, const char* format, va_list args) {
  Mutex* mutex = log_mutex;
  if (t_log_depth > 0 || mutex == nullptr) {
    // Before the set-up, after the teardown, or reporting on the log lock
    // itself: write without the lock rather than lose the message.
    log_emit(tag, level, format, args);
    return;
  }
  ++t_log_depth;
  {
    AutoLock lock(mutex, nullptr);
    log_emit(tag, level, format, args);
  }
  --t_log_depth;
}

}  // namespace

#define VX_LOC_FW_DEFINE_WRITER(function, level)         \
  void function(const char* tag, const char* format, ...) { \
    va_list args;                                        \
    va_start(args, format);                              \
    log_locked(tag, level, format, args);                \
    va_end(args);                                        \
  }

VX_LOC_FW_DEFINE_WRITER(log_error, EL_ERROR)
VX_LOC_FW_DEFINE_WRITER(log_warning, EL_WARNING)
VX_LOC_FW_DEFINE_WRITER(log_info, EL_INFO)
VX_LOC_FW_DEFINE_WRITER(log_debug, EL_DEBUG)
VX_LOC_FW_DEFINE_WRITER(log_verbose, EL_VERBOSE)

#undef VX_LOC_FW_DEFINE_WRITER

void log_error_no_lock(const char* tag, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Outside a locked log call another thread may be changing the per-tag
  // table, so only the global level is consulted then.
  log_emit(tag, EL_ERROR, format, args, t_log_depth > 0);
  va_end(args);
}

}  // namespace vx_loc_fw
