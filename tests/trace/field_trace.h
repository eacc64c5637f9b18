// One small second-version trace of fixed times that shows what field tools
// must get right: a fix, a time-out followed by its late answer, a status
// failure, an injection, an event, and two overlapping requests of one id on
// two threads whose answers arrive in the other order.
#ifndef OMBRIX_TESTS_TRACE_FIELD_TRACE_H
#define OMBRIX_TESTS_TRACE_FIELD_TRACE_H

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "loc_service_messages.h"
#include "trace_cards.h"
#include "trace_cards_v2.h"

namespace trace_test {

// The boot time of the header card and the wall clock then: 2026-12-30
// 12:00:00.000 UTC.
const int64_t kFieldBootMs = 10000;
const int64_t kFieldWallMs = 1798632000000LL;

inline std::vector<uint8_t> fix_bytes(uint32_t id, double latitude, double longitude, float uncertainty,
                                      uint8_t valid = 1, uint32_t status = 0) {
  BestPositionInd ind = {};
  ind.fix.status = status;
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
  req.rawHepeValid = 1;
  req.rawHepe = hepe;
  req.hepe = hepe < wifi_injection::kMinHepe ? wifi_injection::kMinHepe : hepe;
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

inline std::vector<uint8_t> coarse_bytes(double latitude, double longitude, float hepe) {
  CoarsePositionReq req = {};
  req.latitudeValid = req.longitudeValid = req.uncertaintyValid = 1;
  req.latitude = latitude;
  req.longitude = longitude;
  req.uncertainty = hepe < wifi_injection::kMinUncertainty ? wifi_injection::kMinUncertainty : hepe;
  req.rawUncertaintyValid = 1;
  req.rawUncertainty = hepe;
  req.timestampValid = 1;
  req.timestampMs = 1798632002400ULL;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&req);
  return std::vector<uint8_t>(p, p + sizeof req);
}

inline std::vector<uint8_t> word_bytes() { return std::vector<uint8_t>(4, 0); }

// Calls: 1 fix (thread 11), 2 times out (11) and gets a late answer, 3 status
// 4 (12), 4 and 5 an injection with a position (57 then 71, thread 12), 6
// and 7 overlapping 131s on 11 and 12.
inline std::vector<uint8_t> field_trace(const std::vector<uint8_t>& header = header_card(kFieldBootMs, kFieldWallMs, 4242, 0)) {
  std::vector<uint8_t> t;
  append(&t, header);
  append(&t, card2({kTraceRequest, 131, 10100, 11, 1, word_bytes()}));
  append(&t, card2({kTraceAnswer, 131, 10103, 20, 1, fix_bytes(131, 48.1372640, 11.5754970, 25.0f)}));
  append(&t, card2({kTraceOutcome, 0, 10103, 11, 1, {}, 0, kTraceResultAnswered}));
  append(&t, card2({kTraceRequest, 131, 11000, 11, 2, word_bytes()}));
  append(&t, card2({kTraceOutcome, 0, 12000, 11, 2, {}, 2, kTraceResultTimedOut}));
  append(&t, card2({kTraceAnswer, 131, 12200, 20, 0, fix_bytes(131, 48.2, 11.6, 30.0f)}));
  append(&t, card2({kTraceRequest, 131, 12300, 12, 3, word_bytes()}));
  append(&t, card2({kTraceAnswer, 131, 12302, 20, 3, fix_bytes(131, 0, 0, 0, 0, 4), 4}));
  append(&t, card2({kTraceOutcome, 0, 12302, 12, 3, {}, 2, kTraceResultAnswered}));
  append(&t, card2({kTraceRequest, 57, 12400, 12, 4, coarse_bytes(48.1375, 11.5760, 40.0f)}));
  append(&t, card2({kTraceAnswer, 57, 12402, 20, 4, status_bytes(0)}));
  append(&t, card2({kTraceOutcome, 0, 12402, 12, 4, {}, 0, kTraceResultAnswered, "sendWiFiFix"}));
  append(&t, card2({kTraceRequest, 71, 12403, 12, 5, injection_bytes(48.1375, 11.5760, 40)}));
  append(&t, card2({kTraceAnswer, 71, 12408, 20, 5, status_bytes(0)}));
  append(&t, card2({kTraceOutcome, 0, 12408, 12, 5, {}, 0, kTraceResultAnswered, "sendWiFiFix"}));
  append(&t, card2({kTraceEvent, 9, 12500, 20}));
  append(&t, card2({kTraceRequest, 131, 13000, 11, 6, word_bytes()}));
  append(&t, card2({kTraceRequest, 131, 13001, 12, 7, word_bytes()}));
  append(&t, card2({kTraceAnswer, 131, 13010, 20, 7, fix_bytes(131, 48.1380, 11.5750, 12.0f)}));
  append(&t, card2({kTraceOutcome, 0, 13010, 12, 7, {}, 0, kTraceResultAnswered}));
  append(&t, card2({kTraceAnswer, 131, 13020, 20, 6, fix_bytes(131, 48.1370, 11.5755, 18.0f)}));
  append(&t, card2({kTraceOutcome, 0, 13020, 11, 6, {}, 0, kTraceResultAnswered}));
  return t;
}

// The same calls behind a third-version header that names the trace, each
// of its texts hostile to a printer, and an error callback at the end.
inline std::vector<uint8_t> field_trace_with_identity() {
  std::vector<uint8_t> t = field_trace(identity_header_card(kFieldBootMs, kFieldWallMs, 4242, HeaderIdentity()));
  append(&t, card2({kTraceError, 0, 13100, 20, 0, {}, -3}));
  return t;
}

// One round of a capture of threads overlapping callers: each makes call
// number call of request 131, answered after a few milliseconds (every
// tenth with status 3). Rounds are 40 ms apart and do not overlap, so a
// capture of any length is written round by round.
inline std::vector<uint8_t> threaded_round(uint32_t threads, uint32_t call, uint64_t* seq) {
  struct Timed {
    int64_t ms;
    uint64_t order;
    Card2 card;
  };
  std::vector<Timed> cards;
  for (uint32_t k = 0; k < threads; ++k) {
    const int64_t at = kFieldBootMs + 100 + static_cast<int64_t>(call) * 40 + k;
    const uint32_t tid = 100 + k;
    const uint32_t status = (call + k) % 10 == 9 ? 3 : 0;
    const uint64_t n = ++*seq;
    cards.push_back({at, n * 3, {kTraceRequest, 131, at, tid, n, word_bytes()}});
    const int64_t done = at + 3 + k;
    cards.push_back({done, n * 3 + 1,
                     {kTraceAnswer, 131, done, 20, n,
                      fix_bytes(131, 48.1 + 0.001 * k, 11.5 + 0.001 * (call % 1000), 10.0f + k, 1, status),
                      static_cast<int32_t>(status)}});
    cards.push_back({done, n * 3 + 2, {kTraceOutcome, 0, done, tid, n, {}, status == 0 ? 0 : 2, kTraceResultAnswered}});
  }
  std::sort(cards.begin(), cards.end(),
            [](const Timed& a, const Timed& b) { return a.ms != b.ms ? a.ms < b.ms : a.order < b.order; });
  std::vector<uint8_t> t;
  for (const Timed& c : cards) append(&t, card2(c.card));
  return t;
}

// Values whose printed form is easy to get wrong, for the page's own text:
// times and round trips that printf rounds half to even (1.0625 s, 1.25 ms),
// uncertainties that are not a number, huge or a negative zero, a latitude
// printed as "-0.0000000", a method (from the file) with characters that
// must not end the page's script, an unknown request, an unsolicited answer,
// callbacks, a sequence number beyond 2^53, a request 300 days after the
// others, 1 ns before a millisecond (a double near 2^54 ns is off by one),
// whose answer card names it from before, and an outcome missing.
inline std::vector<uint8_t> edge_trace() {
  const int64_t kFar = 300LL * 86400 * 1000;
  const uint64_t kHugeSeq = 1ULL << 60;
  std::vector<uint8_t> t;
  append(&t, header_card(1000, kFieldWallMs, 4444, 1));
  Card2 tie = {kTraceRequest, 103, 1062, 11, 1, word_bytes()};
  tie.extra_ns = 500000;
  append(&t, card2(tie));
  BestPositionInd odd = {};
  odd.fix.latitudeValid = odd.fix.longitudeValid = odd.fix.uncertaintyValid = odd.fix.timestampValid = 1;
  odd.fix.latitude = -1e-9;
  odd.fix.longitude = 180.0;
  odd.fix.uncertainty = NAN;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&odd);
  Card2 tie_answer = {kTraceAnswer, 103, 1063, 20, 1, std::vector<uint8_t>(p, p + sizeof odd)};
  tie_answer.extra_ns = 750000;
  append(&t, card2(tie_answer));
  append(&t, card2({kTraceOutcome, 0, 1064, 11, 1, {}, 0, kTraceResultAnswered}));
  const float uncertainties[] = {3.4e38f, -0.0f};
  for (uint64_t n = 0; n < 2; ++n) {
    const int64_t at = 2000 + 100 * static_cast<int64_t>(n);
    Card2 request = {kTraceRequest, 131, at, 11, 2 + n, word_bytes()};
    request.extra_ns = n == 0 ? 123 : 0;  // a time between two microseconds
    append(&t, card2(request));
    std::vector<uint8_t> answer = fix_bytes(131, 48.5, -122.25, uncertainties[n]);
    WwanPositionInd ind;
    memcpy(&ind, answer.data(), sizeof ind);
    ind.fix.uncertaintyValid = static_cast<uint8_t>(n);
    ind.fix.timestampValid = 0;
    memcpy(answer.data(), &ind, sizeof ind);
    append(&t, card2({kTraceAnswer, 131, at + 3, 20, 2 + n, answer}));
    append(&t, card2({kTraceOutcome, 0, at + 3, 11, 2 + n, {}, 0, kTraceResultAnswered}));
  }
  append(&t, card2({kTraceRequest, 999, 2200, 12, 4, {}}));
  append(&t, card2({kTraceAnswer, 999, 2201, 20, 4, status_bytes(7), 7}));
  append(&t, card2({kTraceOutcome, 0, 2201, 12, 4, {}, 77, kTraceResultFailed, "</script>\"q\"\\"}));
  append(&t, card2({kTraceAnswer, 131, 2300, 20, 0, fix_bytes(131, 1, 2, 3)}));
  append(&t, card2({kTraceEvent, 5, 2400, 20}));
  append(&t, card2({kTraceError, 0, 2500, 20, 0, {}, -3}));
  append(&t, card2({kTraceRequest, 131, 2600, 11, kHugeSeq, word_bytes()}));
  append(&t, card2({kTraceAnswer, 131, 2602, 20, kHugeSeq, fix_bytes(131, 10, 20, 30)}));
  append(&t, card2({kTraceOutcome, 0, 2602, 11, kHugeSeq, {}, 0, kTraceResultAnswered}));
  Card2 far = {kTraceRequest, 131, kFar - 1, 11, kHugeSeq + 1, word_bytes()};
  far.extra_ns = 999999;
  append(&t, card2(far));
  append(&t, card2({kTraceAnswer, 131, 3000, 20, kHugeSeq + 1, fix_bytes(131, 10, 20, 30)}));
  append(&t, card2({kTraceOutcome, 0, kFar + 5, 11, kHugeSeq + 1, {}, 0, kTraceResultAnswered}));
  append(&t, card2({kTraceRequest, 131, kFar + 10, 11, kHugeSeq + 2, word_bytes()}));
  return t;
}

// What the pairing says of answers after a time-out, for the page's own
// text: a modem that answers after 1.5 s (call 1 times out, calls 2 and 3
// may hold the call before's answer, the last answer nobody waited for may
// be call 3's), an answer that names a request already returned, and a
// sequence number that comes again while its request is open (given up).
inline std::vector<uint8_t> late_answer_trace() {
  std::vector<uint8_t> t;
  append(&t, header_card(900, kFieldWallMs, 4545, -1));
  append(&t, card2({kTraceRequest, 131, 1000, 11, 1, word_bytes()}));
  append(&t, card2({kTraceOutcome, 0, 2000, 11, 1, {}, 2, kTraceResultTimedOut}));
  for (uint64_t n = 2; n <= 3; ++n) {
    const int64_t at = 2000 + 500 * static_cast<int64_t>(n - 2);
    append(&t, card2({kTraceRequest, 131, at, 11, n, word_bytes()}));
    append(&t, card2({kTraceAnswer, 131, at + 500, 20, n, fix_bytes(131, 48.1, 11.5, 20.0f)}));
    append(&t, card2({kTraceOutcome, 0, at + 500, 11, n, {}, 0, kTraceResultAnswered}));
  }
  append(&t, card2({kTraceAnswer, 131, 4000, 20, 0, fix_bytes(131, 48.1, 11.5, 20.0f)}));
  append(&t, card2({kTraceAnswer, 131, 4001, 20, 3, fix_bytes(131, 48.1, 11.5, 20.0f)}));
  append(&t, card2({kTraceRequest, 103, 5000, 12, 9, word_bytes()}));
  append(&t, card2({kTraceRequest, 103, 5001, 12, 9, word_bytes()}));
  append(&t, card2({kTraceAnswer, 103, 5003, 20, 9, fix_bytes(103, 48.1, 11.5, 20.0f)}));
  append(&t, card2({kTraceOutcome, 0, 5003, 12, 9, {}, 0, kTraceResultAnswered}));
  return t;
}

// A first-version trace: no header, threads, sequence numbers or outcomes.
inline std::vector<uint8_t> first_version_trace() {
  return trace({{kTraceRequest, 103, 5000, word_bytes()},
                {kTraceAnswer, 103, 5002, fix_bytes(103, 48.1, 11.5, 20.0f), 0, true},
                {kTraceRequest, 131, 6000, word_bytes()},
                {kTraceAnswer, 131, 7500, fix_bytes(131, 48.1, 11.5, 20.0f), 0, false},
                {kTraceEvent, 4, 8000, {}}});
}

// A fix of request 131 at a Unix time, its uncertainty and timestamp
// flagged valid or not.
inline std::vector<uint8_t> timed_fix_bytes(double latitude, double longitude, float uncertainty, uint64_t timestamp_ms,
                                            uint8_t uncertainty_valid = 1, uint8_t timestamp_valid = 1) {
  std::vector<uint8_t> bytes = fix_bytes(kMsgWwanPosition, latitude, longitude, uncertainty);
  WwanPositionInd ind;
  memcpy(&ind, bytes.data(), sizeof ind);
  ind.fix.uncertaintyValid = uncertainty_valid;
  ind.fix.timestampValid = timestamp_valid;
  ind.fix.timestampMs = timestamp_ms;
  memcpy(bytes.data(), &ind, sizeof ind);
  return bytes;
}

// The reference track of reference_trace(), GPX: two segments along the
// equator a hair south of it (its latitude prints as "-0.0000000"), from
// 12:00:01 to 12:00:03 and from 12:00:04 to 12:00:05 on 2026-12-30.
inline const char* reference_track_gpx() {
  return "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"field_trace.h\" "
         "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n"
         "<trkpt lat=\"-0.00000002\" lon=\"0.0000\"><time>2026-12-30T12:00:01Z</time></trkpt>\n"
         "<trkpt lat=\"-0.00000002\" lon=\"0.0002\"><time>2026-12-30T12:00:03Z</time></trkpt>\n"
         "</trkseg><trkseg>\n"
         "<trkpt lat=\"0.0001\" lon=\"0.0003\"><time>2026-12-30T12:00:04Z</time></trkpt>\n"
         "<trkpt lat=\"0.0001\" lon=\"0.0004\"><time>2026-12-30T12:00:05Z</time></trkpt>\n"
         "</trkseg></trk></gpx>\n";
}

// Every way a call compares with reference_track_gpx(): a fix before the
// track (call 1); compared within and outside its uncertainty (2, 3),
// without a valid uncertainty (4) and with one that is not a number (6);
// in the gap (5); after the track (7); without a timestamp (8); compared
// 5.03 m off, outside its 5.0 m though both print as 5.0 (9); call 2 again
// (10), and its fix half a second later, against another reference
// position (11); a failure status (12); and a WiFi injection, no fix at all
// (13).
inline std::vector<uint8_t> reference_trace() {
  const uint64_t at = static_cast<uint64_t>(kFieldWallMs);
  struct Fix {
    double latitude, longitude;
    float uncertainty;
    uint64_t ms;
    uint8_t uncertainty_valid, timestamp_valid;
  } fixes[] = {{0, 0, 5, at + 500, 1, 1},         {0.00002, 0.00005, 5, at + 1500, 1, 1},
               {0.00009, 0.00015, 5, at + 2500, 1, 1}, {0, 0.0002, 5, at + 2900, 0, 1},
               {0.0001, 0.00025, 5, at + 3500, 1, 1},  {0.0001, 0.00035, NAN, at + 4500, 1, 1},
               {0.0001, 0.0004, 5, at + 5500, 1, 1},   {0.0001, 0.0004, 5, at + 4000, 1, 0},
               {0.0000455, 0.00005, 5, at + 1500, 1, 1}, {0.00002, 0.00005, 5, at + 1500, 1, 1},
               {0.00002, 0.00005, 5, at + 2000, 1, 1}};
  std::vector<uint8_t> t;
  append(&t, header_card(kFieldBootMs, kFieldWallMs, 4545, 0));
  uint64_t seq = 0;
  int64_t ms = kFieldBootMs + 100;
  for (const Fix& f : fixes) {
    ++seq;
    append(&t, card2({kTraceRequest, 131, ms, 11, seq, word_bytes()}));
    append(&t, card2({kTraceAnswer, 131, ms + 2, 20, seq,
                      timed_fix_bytes(f.latitude, f.longitude, f.uncertainty, f.ms, f.uncertainty_valid,
                                      f.timestamp_valid)}));
    append(&t, card2({kTraceOutcome, 0, ms + 2, 11, seq, {}, 0, kTraceResultAnswered}));
    ms += 100;
  }
  ++seq;
  append(&t, card2({kTraceRequest, 131, ms, 11, seq, word_bytes()}));
  append(&t, card2({kTraceAnswer, 131, ms + 2, 20, seq, fix_bytes(131, 0, 0, 0, 0, 4), 4}));
  append(&t, card2({kTraceOutcome, 0, ms + 2, 11, seq, {}, 2, kTraceResultAnswered}));
  ++seq;
  append(&t, card2({kTraceRequest, 71, ms + 100, 12, seq, injection_bytes(0.0001, 0.0001, 40)}));
  append(&t, card2({kTraceAnswer, 71, ms + 105, 20, seq, status_bytes(0)}));
  append(&t, card2({kTraceOutcome, 0, ms + 105, 12, seq, {}, 0, kTraceResultAnswered, "sendWiFiFix"}));
  return t;
}

inline std::vector<uint8_t> threaded_header() { return header_card(kFieldBootMs, kFieldWallMs, 4343, 0); }

inline std::vector<uint8_t> threaded_trace(uint32_t threads, uint32_t calls) {
  std::vector<uint8_t> t = threaded_header();
  uint64_t seq = 0;
  for (uint32_t call = 0; call < calls; ++call) append(&t, threaded_round(threads, call, &seq));
  return t;
}

}  // namespace trace_test

#endif  // OMBRIX_TESTS_TRACE_FIELD_TRACE_H
