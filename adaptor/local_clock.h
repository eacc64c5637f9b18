// The local time of day as the modem and Java expect it.
#ifndef OMBRIX_ADAPTOR_LOCAL_CLOCK_H
#define OMBRIX_ADAPTOR_LOCAL_CLOCK_H

#include <stdint.h>

// Unix time in milliseconds from the system clock:
// seconds * 1000 + (microseconds + 500) / 1000.
int64_t local_time_ms();

#endif  // OMBRIX_ADAPTOR_LOCAL_CLOCK_H
