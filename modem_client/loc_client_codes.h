// What the modem location client library's functions return besides 0, as
// the host simulator returns them, so that the field tools can name the code
// a captured send returned. The platform library is closed: a device whose
// library numbers its failures otherwise gives codes these names do not fit,
// while a trace's own result of each send (answered, timed out, failed) is
// what capture saw whatever the numbers.
#ifndef OMBRIX_MODEM_CLIENT_LOC_CLIENT_CODES_H
#define OMBRIX_MODEM_CLIENT_LOC_CLIENT_CODES_H

#include <stdint.h>

const int32_t kLocClientBadArgument = -1;  // a null payload or indication buffer
const int32_t kLocClientBadHandle = -2;    // not the open client's handle
const int32_t kLocClientNoMemory = -3;
const int32_t kLocClientRefused = -4;      // the service refused the request at once
const int32_t kLocClientTimeout = -5;      // no indication within the time-out
const int32_t kLocClientOpenFailed = -6;   // locClientOpen failed

#endif  // OMBRIX_MODEM_CLIENT_LOC_CLIENT_CODES_H
