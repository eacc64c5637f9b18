// The process-wide choice of the fix request, settled from the adaptor's
// configuration file: 1 selects the best available position (request 103),
// every other value the available WWAN position (request 131), and 2 means
// the file has not given an answer yet, so it is read again at the next fix.
#ifndef OMBRIX_ADAPTOR_KEL_FIX_TYPE_H
#define OMBRIX_ADAPTOR_KEL_FIX_TYPE_H

#include <stdint.h>

const int32_t kKelFixTypeUnread = 2;
const int32_t kKelFixTypeBestPosition = 1;

extern const char kAdaptorConfigPath[];
extern const char kUseKelFixWithGpsContentKey[];

// Reads the file while the setting is unread; returns the setting. Calls
// that arrive while another call reads the file wait for that reading and
// use its outcome, even one that leaves the setting unread.
int32_t settle_kel_fix_type();

// The setting in force without reading the file: -1 while it is unread.
int32_t kel_fix_type_in_force();

#endif  // OMBRIX_ADAPTOR_KEL_FIX_TYPE_H
