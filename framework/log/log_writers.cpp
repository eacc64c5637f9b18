// The six writing functions. None takes a lock for the level test: a
// filtered message costs one atomic load (log_state.h), and a report about
// the log mutex itself cannot recurse into it.
#include <stdarg.h>

#include "log_state.h"

namespace vx_loc_fw {

#define VX_LOC_FW_DEFINE_WRITER(function, level)         \
  void function(const char* tag, const char* format, ...) { \
    const unsigned routes = log_routes(tag, level);      \
    if (routes == 0) return;                             \
    va_list args;                                        \
    va_start(args, format);                              \
    log_write(tag, level, routes, format, args);         \
    va_end(args);                                        \
  }

VX_LOC_FW_DEFINE_WRITER(log_error, EL_ERROR)
VX_LOC_FW_DEFINE_WRITER(log_warning, EL_WARNING)
VX_LOC_FW_DEFINE_WRITER(log_info, EL_INFO)
VX_LOC_FW_DEFINE_WRITER(log_debug, EL_DEBUG)
VX_LOC_FW_DEFINE_WRITER(log_error_no_lock, EL_ERROR)
VX_LOC_FW_DEFINE_WRITER(log_verbose, EL_VERBOSE)

#undef VX_LOC_FW_DEFINE_WRITER

}  // namespace vx_loc_fw
