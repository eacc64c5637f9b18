// Keeps errno across a scope: logging and cleanup must not change what errno
// says about the caller's own last failure.
#ifndef VX_LOC_FW_BASE_SCOPED_ERRNO_H
#define VX_LOC_FW_BASE_SCOPED_ERRNO_H

#include <errno.h>

namespace vx_loc_fw {

// Keeps the caller's errno across a scope: logging and cleanup must not change
// what errno says about the caller's own last failure.
class ScopedErrno {
 public:
  ScopedErrno() : saved(errno) {}
  ~ScopedErrno() { errno = saved; }
  ScopedErrno(const ScopedErrno&) = delete;
  ScopedErrno& operator=(const ScopedErrno&) = delete;

 private:
  const int saved;
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_BASE_SCOPED_ERRNO_H
