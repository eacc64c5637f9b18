// The sizes of the payloads the simulator takes and answers, per message id,
// from the service's message catalogue. Requests of other ids are answered
// with a bare status word and recorded without payload.
#ifndef OMBRIX_MODEM_SIM_SIM_MESSAGES_H
#define OMBRIX_MODEM_SIM_SIM_MESSAGES_H

#include <stddef.h>
#include <stdint.h>

#include "loc_service_messages.h"

inline size_t sim_request_size(uint32_t id) {
  switch (id) {
    case kMsgCoarsePosition: return sizeof(CoarsePositionReq);
    case kMsgWifiApInfo: return sizeof(WifiApInfoReq);
    case kMsgBestPosition:
    case kMsgWwanPosition: return sizeof(PositionReq);
    default: return 0;
  }
}

inline size_t sim_indication_size(uint32_t id) {
  switch (id) {
    case kMsgBestPosition: return sizeof(BestPositionInd);
    case kMsgWwanPosition: return sizeof(WwanPositionInd);
    default: return sizeof(StatusInd);
  }
}

// Large enough for every indication the simulator builds.
const size_t kSimMaxIndicationSize = sizeof(BestPositionInd);

#endif  // OMBRIX_MODEM_SIM_SIM_MESSAGES_H
