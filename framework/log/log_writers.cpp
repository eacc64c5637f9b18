#include <stdarg.h>

#include "log/log_state.h"

namespace vx_loc_fw {

// No writer takes the log mutex: the level test, the table lookup and the
// output are safe without it (log_state.h), so a stalled output or a setter
// in progress never holds up a message, and a report about the log mutex
// itself cannot recurse into it.
#define VX_LOC_FW_DEFINE_WRITER(function, level)         \
  void function(const char* tag, const char* format, ...) { \
    if (level > log_threshold(tag)) return;              \
    va_list args;                                        \
    va_start(args, format);                              \
    log_write(tag, level, format, args);                 \
    va_end(args);                                        \
  }

VX_LOC_FW_DEFINE_WRITER(log_error, EL_ERROR)
VX_LOC_FW_DEFINE_WRITER(log_warning, EL_WARNING)
VX_LOC_FW_DEFINE_WRITER(log_info, EL_INFO)
VX_LOC_FW_DEFINE_WRITER(log_debug, EL_DEBUG)
VX_LOC_FW_DEFINE_WRITER(log_verbose, EL_VERBOSE)
VX_LOC_FW_DEFINE_WRITER(log_error_no_lock, EL_ERROR)

#undef VX_LOC_FW_DEFINE_WRITER

}  // namespace vx_loc_fw
