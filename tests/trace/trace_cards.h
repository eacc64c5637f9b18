// Builds trace cards with the framework's own postcard writer, the way the
// adaptor writes them, for tests of the readers.
#ifndef OMBRIX_TESTS_TRACE_TRACE_CARDS_H
#define OMBRIX_TESTS_TRACE_TRACE_CARDS_H

#include <stdint.h>
#include <time.h>

#include <vector>

#include "exchange_trace_format.h"
#include "vx_loc_fw/serial.h"
#include "vx_loc_fw/timestamp.h"

namespace trace_test {

struct CardFields {
  uint32_t kind;
  uint32_t id;
  int64_t timeMs;  // on the boot-time clock
  std::vector<uint8_t> bytes;
  int32_t status = 0;
  bool waiting = false;
};

// One finished card's bytes; empty when the writer failed.
inline std::vector<uint8_t> card(const CardFields& fields) {
  vx_loc_fw::OutPostcard* out = vx_loc_fw::OutPostcard::createInstance();
  timespec time = {static_cast<time_t>(fields.timeMs / 1000), static_cast<long>(fields.timeMs % 1000) * 1000000};
  vx_loc_fw::Timestamp stamp(vx_loc_fw::Timestamp::kClockBoottime, time);
  bool ok = out != nullptr && out->init() == 0 && out->addUInt32(kTraceFieldKind, fields.kind) == 0 &&
            (fields.kind == kTraceError || out->addUInt32(kTraceFieldId, fields.id) == 0) &&
            stamp.insert_into_postcard(out, kTraceFieldTime) == 0 &&
            (fields.bytes.empty() ||
             out->addBlob(kTraceFieldBytes, fields.bytes.data(), static_cast<unsigned>(fields.bytes.size())) == 0);
  if (ok && fields.kind == kTraceAnswer) {
    ok = out->addInt32(kTraceFieldStatus, fields.status) == 0 && out->addBool(kTraceFieldWaiting, fields.waiting) == 0;
  }
  if (ok && fields.kind == kTraceError) ok = out->addInt32(kTraceFieldError, fields.status) == 0;
  std::vector<uint8_t> bytes;
  if (ok && out->finalize() == 0) {
    const uint8_t* data = static_cast<const uint8_t*>(out->getBuffer()->getBuffer());
    bytes.assign(data, data + out->getBuffer()->getSize());
  }
  delete out;
  return bytes;
}

// Cards back to back, as in a trace file.
inline std::vector<uint8_t> trace(const std::vector<CardFields>& cards) {
  std::vector<uint8_t> bytes;
  for (const CardFields& fields : cards) {
    std::vector<uint8_t> one = card(fields);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return bytes;
}

}  // namespace trace_test

#endif  // OMBRIX_TESTS_TRACE_TRACE_CARDS_H
