// Turns a WiFi position and its access-point scan, as Java hands them over,
// into the two injection records. Pure functions of their inputs (the time
// comes in as an argument) so any input can be checked byte for byte.
#ifndef OMBRIX_ADAPTOR_WIFI_RECORD_BUILDER_H
#define OMBRIX_ADAPTOR_WIFI_RECORD_BUILDER_H

#include <stdint.h>

#include "loc_service_messages.h"

// A scan of count access points: six ints per access point in macs (one per
// octet, first octet first), one each in rssis and channels. count may be
// more than the record holds; the rest is ignored.
struct WifiScan {
  const int32_t* macs;
  const int32_t* rssis;
  const int32_t* channels;
  int count;
};

// The HEPE as an unsigned 16-bit integer, truncated toward zero; negative
// and NaN give 0, values beyond the field give its maximum.
uint16_t hepe_as_integer(float hepe);
// degrees * scale truncated toward zero into the signed 32-bit range; NaN
// gives 0 and values beyond the range saturate.
int32_t scaled_degrees(double degrees, double scale);

void build_coarse_position(bool hasPosition, double latitude, double longitude, float hepe, uint64_t nowMs,
                           CoarsePositionReq* req);
void build_wifi_ap_info(bool hasPosition, double latitude, double longitude, float hepe, const WifiScan& scan,
                        WifiApInfoReq* req);

#endif  // OMBRIX_ADAPTOR_WIFI_RECORD_BUILDER_H
