// Builds cards of the trace format's second version (thread, sequence
// numbers, header and outcome cards) with the framework's postcard writer,
// at fixed times, for tests of the readers.
#ifndef OMBRIX_TESTS_TRACE_TRACE_CARDS_V2_H
#define OMBRIX_TESTS_TRACE_TRACE_CARDS_V2_H

#include <stdint.h>
#include <time.h>

#include <vector>

#include "exchange_trace_format.h"
#include "vx_loc_fw/serial.h"
#include "vx_loc_fw/timestamp.h"

namespace trace_test {

struct Card2 {
  uint32_t kind;
  uint32_t id;
  int64_t time_ms;  // boot-time clock
  uint32_t thread = 0;  // 0: no THREAD field
  uint64_t seq = 0;     // 0: no SEQ field
  std::vector<uint8_t> bytes = {};
  int32_t status = 0;  // answers' STATUS, errors' ERROR, outcomes' CODE
  uint32_t result = 0;  // outcomes
  const char* method = "getKelFix";
  int32_t extra_ns = 0;  // added to time_ms
};

// A header card of a session that began at boot time boot_ms, wall-clock
// wall_ms then.
inline std::vector<uint8_t> header_card(int64_t time_ms, int64_t wall_ms, uint32_t pid, int32_t fix_setting) {
  vx_loc_fw::OutPostcard* out = vx_loc_fw::OutPostcard::createInstance();
  timespec time = {static_cast<time_t>(time_ms / 1000), static_cast<long>(time_ms % 1000) * 1000000};
  vx_loc_fw::Timestamp stamp(vx_loc_fw::Timestamp::kClockBoottime, time);
  std::vector<uint8_t> bytes;
  if (out != nullptr && out->init() == 0 && out->addUInt32(kTraceFieldKind, kTraceHeader) == 0 &&
      stamp.insert_into_postcard(out, kTraceFieldTime) == 0 && out->addUInt32(kTraceFieldThread, 1) == 0 &&
      out->addUInt32(kTraceFieldVersion, kTraceFormatVersion) == 0 &&
      out->addString(kTraceFieldLibrary, "1.0 \"test\" \x1b[0m\\") == 0 && out->addUInt32(kTraceFieldPid, pid) == 0 &&
      out->addInt64(kTraceFieldWallNs, wall_ms * 1000000) == 0 &&
      out->addInt64(kTraceFieldBootNs, time_ms * 1000000) == 0 &&
      out->addInt32(kTraceFieldFixSetting, fix_setting) == 0 &&
      out->addUInt64(kTraceFieldMaxBytes, kTraceDefaultMaxBytes) == 0 &&
      out->addUInt32(kTraceFieldReason, kTraceStartFirstConnect) == 0 && out->finalize() == 0) {
    const uint8_t* data = static_cast<const uint8_t*>(out->getBuffer()->getBuffer());
    bytes.assign(data, data + out->getBuffer()->getSize());
  }
  delete out;
  return bytes;
}

inline std::vector<uint8_t> card2(const Card2& c) {
  vx_loc_fw::OutPostcard* out = vx_loc_fw::OutPostcard::createInstance();
  timespec time = {static_cast<time_t>(c.time_ms / 1000), static_cast<long>(c.time_ms % 1000) * 1000000 + c.extra_ns};
  vx_loc_fw::Timestamp stamp(vx_loc_fw::Timestamp::kClockBoottime, time);
  bool ok = out != nullptr && out->init() == 0 && out->addUInt32(kTraceFieldKind, c.kind) == 0 &&
            (c.kind == kTraceError || c.kind == kTraceOutcome || out->addUInt32(kTraceFieldId, c.id) == 0) &&
            stamp.insert_into_postcard(out, kTraceFieldTime) == 0 &&
            (c.thread == 0 || out->addUInt32(kTraceFieldThread, c.thread) == 0) &&
            (c.seq == 0 || out->addUInt64(kTraceFieldSeq, c.seq) == 0) &&
            (c.bytes.empty() ||
             out->addBlob(kTraceFieldBytes, c.bytes.data(), static_cast<unsigned>(c.bytes.size())) == 0);
  if (ok && c.kind == kTraceAnswer) {
    ok = out->addInt32(kTraceFieldStatus, c.status) == 0 && out->addBool(kTraceFieldWaiting, c.seq != 0) == 0;
  }
  if (ok && c.kind == kTraceError) ok = out->addInt32(kTraceFieldError, c.status) == 0;
  if (ok && c.kind == kTraceOutcome) {
    ok = out->addUInt32(kTraceFieldResult, c.result) == 0 &&
         out->addInt32(kTraceFieldSendRc, c.result == kTraceResultAnswered ? 0 : 1) == 0 &&
         out->addString(kTraceFieldMethod, c.method) == 0 && out->addInt32(kTraceFieldCode, c.status) == 0;
  }
  std::vector<uint8_t> bytes;
  if (ok && out->finalize() == 0) {
    const uint8_t* data = static_cast<const uint8_t*>(out->getBuffer()->getBuffer());
    bytes.assign(data, data + out->getBuffer()->getSize());
  }
  delete out;
  return bytes;
}

inline void append(std::vector<uint8_t>* trace, const std::vector<uint8_t>& card) {
  trace->insert(trace->end(), card.begin(), card.end());
}

}  // namespace trace_test

#endif  // OMBRIX_TESTS_TRACE_TRACE_CARDS_V2_H
