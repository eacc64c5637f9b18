// What other rooms need of the log's inside: how a thread that must never
// wait on standard output hands its lines over, and where the lines waiting
// for such threads are written (log_hand_over.h). The adaptor's native
// methods and modem callbacks use it.
#ifndef VX_LOC_FW_LOG_LOG_INTERNAL_H
#define VX_LOC_FW_LOG_LOG_INTERNAL_H

#include "log_hand_over.h"

#endif  // VX_LOC_FW_LOG_LOG_INTERNAL_H
