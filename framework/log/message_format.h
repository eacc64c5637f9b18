// printf formatting of log messages, for speed: a passing message spends a
// good part of its time formatting, and vsnprintf's general machinery is the
// larger part of that. Formatting the plain conversions here saves about 40 ns
// of the 165 ns a passing message costs with vsnprintf alone (the log's
// passing-call benchmark on an x86-64 host). The first conversion of any
// other kind hands the whole message to vsnprintf instead. Either way the
// text and the result are exactly those of vsnprintf.
#ifndef VX_LOC_FW_LOG_MESSAGE_FORMAT_H
#define VX_LOC_FW_LOG_MESSAGE_FORMAT_H

#include <stdarg.h>
#include <stddef.h>

namespace vx_loc_fw {

// Returns vsnprintf(out, size, format, args) with the same text in out (size
// must be at least 1). Formatted here: %d %i %u %x %X %c %s (non-null) and %%,
// with no length or the lengths l, ll and z, and no flags, width or
// precision.
int format_message(char* out, size_t size, const char* format, va_list args);

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_LOG_MESSAGE_FORMAT_H
