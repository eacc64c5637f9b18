// The service messages the simulator knows: their ids and the sizes of their
// request and indication payloads. Requests of other ids are answered with a
// bare status word and recorded without payload.
#ifndef OMBRIX_MODEM_SIM_SIM_MESSAGES_H
#define OMBRIX_MODEM_SIM_SIM_MESSAGES_H

#include <stddef.h>
#include <stdint.h>

#include "position_indications.h"

const uint32_t kSimMsgCoarsePosition = 57;
const uint32_t kSimMsgWifiApInfo = 71;
const uint32_t kSimMsgBestPosition = 103;
const uint32_t kSimMsgWwanPosition = 131;

const size_t kSimCoarsePositionReqSize = 144;
const size_t kSimWifiApInfoReqSize = 2520;
const size_t kSimPositionReqSize = 4;  // one 32-bit word for 103 and 131

inline size_t sim_request_size(uint32_t id) {
  switch (id) {
    case kSimMsgCoarsePosition: return kSimCoarsePositionReqSize;
    case kSimMsgWifiApInfo: return kSimWifiApInfoReqSize;
    case kSimMsgBestPosition:
    case kSimMsgWwanPosition: return kSimPositionReqSize;
    default: return 0;
  }
}

inline size_t sim_indication_size(uint32_t id) {
  switch (id) {
    case kSimMsgBestPosition: return kBestPositionIndSize;
    case kSimMsgWwanPosition: return kWwanPositionIndSize;
    default: return kStatusIndSize;
  }
}

// Large enough for every indication the simulator builds.
const size_t kSimMaxIndicationSize = kBestPositionIndSize;

#endif  // OMBRIX_MODEM_SIM_SIM_MESSAGES_H
