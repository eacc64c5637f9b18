// Rotation of capture's file at its cap: the file moves to FILE.1
// (replacing an older one) and a new file begins at FILE, opened under the
// same rules as the first (capture_file_rules.h), so the newest exchanges
// are kept and the two files together never hold more than twice the cap.
#ifndef OMBRIX_ADAPTOR_CAPTURE_ROTATION_H
#define OMBRIX_ADAPTOR_CAPTURE_ROTATION_H

#include "exchange_trace_warning.h"

namespace exchange_trace {

// path names the file open as fd; rotated is path with ".1". Only that file
// is moved: when something else has taken its name since, nothing is
// renamed. Returns the new file's descriptor, or -1 with why; fd is closed
// either way.
int rotate_trace_file(const char* path, const char* rotated, int fd, Warning* why);

}  // namespace exchange_trace

#endif  // OMBRIX_ADAPTOR_CAPTURE_ROTATION_H
