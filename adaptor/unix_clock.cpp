#include "unix_clock.h"

#include <sys/time.h>

int64_t unix_time_ms() {
  struct timeval now;
  gettimeofday(&now, nullptr);
  return static_cast<int64_t>(now.tv_sec) * 1000 + (static_cast<int64_t>(now.tv_usec) + 500) / 1000;
}
