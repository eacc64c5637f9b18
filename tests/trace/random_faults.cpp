// The test program's getrandom; see random_faults.h.
#include "random_faults.h"

#include <errno.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<int> failing{0};

}  // namespace

namespace trace_test {

void fail_random_bytes(int err) { failing.store(err); }

}  // namespace trace_test

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int flags) {
  // Read once, so a concurrent reset to 0 cannot slip in between test and use.
  const int err = failing.load();
  if (err != 0) {
    errno = err;
    return -1;
  }
  // Enters the kernel by number, since calling getrandom here would recurse.
  return syscall(SYS_getrandom, buffer, length, flags);
}
