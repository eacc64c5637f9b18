// The wall-clock time the modem and Java take: Unix time (UTC) in
// milliseconds, never a local time zone's.
#ifndef OMBRIX_ADAPTOR_UNIX_CLOCK_H
#define OMBRIX_ADAPTOR_UNIX_CLOCK_H

#include <stdint.h>

// Milliseconds since the Unix epoch from the system clock:
// seconds * 1000 + (microseconds + 500) / 1000.
int64_t unix_time_ms();

#endif  // OMBRIX_ADAPTOR_UNIX_CLOCK_H
