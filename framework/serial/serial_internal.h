// What other rooms need of serial's inside: the one walker of postcard bytes
// (postcard_cursor.h) and the little-endian loads (byte_order.h). The field
// tools and the simulator's replay read traces with them; the cursor is
// header-only, so the simulator holds none of the framework's objects.
#ifndef VX_LOC_FW_SERIAL_SERIAL_INTERNAL_H
#define VX_LOC_FW_SERIAL_SERIAL_INTERNAL_H

#include "byte_order.h"
#include "postcard_cursor.h"

#endif  // VX_LOC_FW_SERIAL_SERIAL_INTERNAL_H
