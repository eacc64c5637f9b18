// What other rooms need of sync's inside: the List template, the shared
// unsynchronised list the configuration reader keeps its pairs in.
#ifndef VX_LOC_FW_SYNC_SYNC_INTERNAL_H
#define VX_LOC_FW_SYNC_SYNC_INTERNAL_H

#include "list.h"

#endif  // VX_LOC_FW_SYNC_SYNC_INTERNAL_H
