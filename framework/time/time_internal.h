// What other rooms need of time's inside: the checked arithmetic of
// deadlines and time-outs (time_range.h), for the waits of sync.
#ifndef VX_LOC_FW_TIME_TIME_INTERNAL_H
#define VX_LOC_FW_TIME_TIME_INTERNAL_H

#include "time_range.h"

#endif  // VX_LOC_FW_TIME_TIME_INTERNAL_H
