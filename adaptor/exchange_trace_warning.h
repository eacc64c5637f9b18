// A warning capture's file work finds, written when the step that found it
// is done (on the writer's thread, a line handed over like any other): a
// step says at most one thing, its last.
#ifndef OMBRIX_ADAPTOR_EXCHANGE_TRACE_WARNING_H
#define OMBRIX_ADAPTOR_EXCHANGE_TRACE_WARNING_H

#include <limits.h>
#include <stdarg.h>
#include <stdio.h>

#include "loc_api_channel.h"
#include "vx_loc_fw/log.h"

namespace exchange_trace {

class Warning {
 public:
  Warning() { text[0] = '\0'; }
  Warning(const Warning&) = delete;
  Warning& operator=(const Warning&) = delete;
  // Written by the destructor.
  ~Warning() {
    if (text[0] != '\0') vx_loc_fw::log_warning(LocAPIChannel::TAG, "exchange trace: %s", text);
  }

  // Replaces an earlier text: a capture stops at its first warning.
  void set(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }

 private:
  // Room for two paths (a rotation names both) and the reason.
  char text[2 * PATH_MAX + 200];
};

}  // namespace exchange_trace

#endif  // OMBRIX_ADAPTOR_EXCHANGE_TRACE_WARNING_H
