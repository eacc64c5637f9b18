// Reporting a failed POSIX thread call. Those calls return their error
// instead of setting errno, while the framework's lines report the calling
// thread's errno: the error is stored there first, so errno after the report
// describes the failure it names.
#ifndef VX_LOC_FW_BASE_POSIX_FAILURE_H
#define VX_LOC_FW_BASE_POSIX_FAILURE_H

#include <errno.h>
#include <string.h>

namespace vx_loc_fw {

typedef void (*LogWriter)(const char* tag, const char* format, ...);

// Sets errno to error and writes format through write; the format's last two
// conversions take that errno value and its strerror text ("%d, [%s]"),
// after the leading values given in args.
template <typename... Args>
void report_posix_failure(LogWriter write, const char* tag, int error, const char* format, Args... args) {
  errno = error;
  write(tag, format, args..., error, strerror(error));
}

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_BASE_POSIX_FAILURE_H
