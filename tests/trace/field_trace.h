// One small second-version trace of fixed times that shows what field tools
// must get right: a fix, a time-out followed by its late answer, a status
// failure, an injection, an event, and two overlapping requests of one id on
// two threads whose answers arrive in the other order.
#ifndef OMBRIX_TESTS_TRACE_FIELD_TRACE_H
#define OMBRIX_TESTS_TRACE_FIELD_TRACE_H

#include <string.h>

#include <vector>

#include "loc_service_messages.h"
#include "trace_cards_v2.h"

namespace trace_test {

// The boot time of the header card and the wall clock then: 2026-12-30
// 12:00:00.000 UTC.
const int64_t kFieldBootMs = 10000;
const int64_t kFieldWallMs = 1798632000000LL;

inline std::vector<uint8_t> fix_bytes(uint32_t id, double latitude, double longitude, float uncertainty,
                                      uint8_t valid = 1) {
  BestPositionInd ind = {};
  ind.fix.latitudeValid = ind.fix.longitudeValid = valid;
  ind.fix.uncertaintyValid = 1;
  ind.fix.latitude = latitude;
  ind.fix.longitude = longitude;
  ind.fix.uncertainty = uncertainty;
  ind.fix.timestampValid = 1;
  ind.fix.timestampMs = 1798632000500ULL;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&ind);
  return std::vector<uint8_t>(p, p + (id == kMsgBestPosition ? sizeof(BestPositionInd) : sizeof(WwanPositionInd)));
}

inline std::vector<uint8_t> status_bytes(uint32_t status) {
  std::vector<uint8_t> bytes(sizeof(StatusInd));
  memcpy(bytes.data(), &status, sizeof status);
  return bytes;
}

inline std::vector<uint8_t> injection_bytes(double latitude, double longitude, uint16_t hepe) {
  WifiApInfoReq req = {};
  req.positionValid = 1;
  req.latitudeScaled = latitude * wifi_injection::kLatitudeScale;
  req.longitudeScaled = longitude * wifi_injection::kLongitudeScale;
  req.hepe = hepe;
  req.apListValid = 1;
  req.apCount = 2;
  const uint8_t macs[2][6] = {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}};
  for (int i = 0; i < 2; ++i) {
    memcpy(req.apList[i].mac, macs[i], 6);
    req.apList[i].rssi = -60 - i;
    req.apList[i].channel = static_cast<uint16_t>(6 + i);
  }
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&req);
  return std::vector<uint8_t>(p, p + sizeof req);
}

inline std::vector<uint8_t> word_bytes() { return std::vector<uint8_t>(4, 0); }

// Calls: 1 fix (thread 11), 2 times out (11) and gets a late answer, 3 status
// 4 (12), 4 injection (12), 5 and 6 overlapping 131s on 11 and 12.
inline std::vector<uint8_t> field_trace() {
  std::vector<uint8_t> t;
  append(&t, header_card(kFieldBootMs, kFieldWallMs, 4242, 0));
  append(&t, card2({kTraceRequest, 131, 10100, 11, 1, word_bytes()}));
  append(&t, card2({kTraceAnswer, 131, 10103, 20, 1, fix_bytes(131, 48.1372640, 11.5754970, 25.0f)}));
  append(&t, card2({kTraceOutcome, 0, 10103, 11, 1, {}, 0, kTraceResultAnswered}));
  append(&t, card2({kTraceRequest, 131, 11000, 11, 2, word_bytes()}));
  append(&t, card2({kTraceOutcome, 0, 12000, 11, 2, {}, 2, kTraceResultTimedOut}));
  append(&t, card2({kTraceAnswer, 131, 12200, 20, 0, fix_bytes(131, 48.2, 11.6, 30.0f)}));
  append(&t, card2({kTraceRequest, 131, 12300, 12, 3, word_bytes()}));
  append(&t, card2({kTraceAnswer, 131, 12302, 20, 3, fix_bytes(131, 0, 0, 0, 0), 4}));
  append(&t, card2({kTraceOutcome, 0, 12302, 12, 3, {}, 2, kTraceResultAnswered}));
  append(&t, card2({kTraceRequest, 71, 12400, 12, 4, injection_bytes(48.1375, 11.5760, 40)}));
  append(&t, card2({kTraceAnswer, 71, 12405, 20, 4, status_bytes(0)}));
  append(&t, card2({kTraceOutcome, 0, 12405, 12, 4, {}, 0, kTraceResultAnswered, "sendWiFiFix"}));
  append(&t, card2({kTraceEvent, 9, 12500, 20}));
  append(&t, card2({kTraceRequest, 131, 13000, 11, 5, word_bytes()}));
  append(&t, card2({kTraceRequest, 131, 13001, 12, 6, word_bytes()}));
  append(&t, card2({kTraceAnswer, 131, 13010, 20, 6, fix_bytes(131, 48.1380, 11.5750, 12.0f)}));
  append(&t, card2({kTraceOutcome, 0, 13010, 12, 6, {}, 0, kTraceResultAnswered}));
  append(&t, card2({kTraceAnswer, 131, 13020, 20, 5, fix_bytes(131, 48.1370, 11.5755, 18.0f)}));
  append(&t, card2({kTraceOutcome, 0, 13020, 11, 5, {}, 0, kTraceResultAnswered}));
  return t;
}

}  // namespace trace_test

#endif  // OMBRIX_TESTS_TRACE_FIELD_TRACE_H
