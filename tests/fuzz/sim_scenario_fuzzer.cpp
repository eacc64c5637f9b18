// The simulator's scenario parser on arbitrary file contents, read through a
// memfd. After the load every setting is read back, and the fixes must still
// be ones the simulator can put into a record.
#include <stdint.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>

#include "sim_scenario.h"

// The parser reports every refused line on standard error; at fuzzing speed
// that would drown the fuzzer's own output. The sanitizers and libFuzzer
// write to the descriptor, not through this stream, so their reports stay.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FILE* sink = fopen("/dev/null", "w");
  if (sink != nullptr) stderr = sink;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = memfd_create("ombrix_fuzz_scenario", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  char path[64];
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  SimScenario scenario;
  const int rc = scenario.load(path);
  close(fd);
  if (rc < -1) __builtin_trap();
  static const uint32_t kIds[] = {0, 1, 57, 71, 103, 131, 4294967295u};
  for (uint32_t id : kIds) {
    (void)scenario.timesOut(id);
    (void)scenario.fails(id);
    (void)scenario.status(id);
    const LocSimFix* fix = scenario.fix(id);
    if (fix != nullptr && !std::isfinite(fix->uncertainty)) __builtin_trap();
  }
  (void)scenario.openMode();
  (void)scenario.delayMs();
  (void)scenario.nullCookie();
  return 0;
}
