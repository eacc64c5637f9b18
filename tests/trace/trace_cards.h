// Builds first-version trace cards (no thread, no sequence numbers) at fixed
// times with the trace module's encoder, for tests of the readers.
#ifndef OMBRIX_TESTS_TRACE_TRACE_CARDS_H
#define OMBRIX_TESTS_TRACE_TRACE_CARDS_H

#include <stdint.h>

#include <vector>

#include "trace_card_encoder.h"
#include "trace_format.h"

namespace trace_test {

struct CardFields {
  uint32_t kind;
  uint32_t id;
  int64_t timeMs;  // on the boot-time clock
  std::vector<uint8_t> bytes;
  int32_t status = 0;  // answers' STATUS, errors' ERROR
  bool waiting = false;
};

inline std::vector<uint8_t> bytes_of(const ombrix_trace::EncodedTraceCard& card) {
  return std::vector<uint8_t>(card.bytes(), card.bytes() + card.size());
}

// One finished card's bytes; empty when the encoder failed.
inline std::vector<uint8_t> card(const CardFields& c) {
  ombrix_trace::TraceCardFields f;
  f.kind = c.kind;
  f.time_ns = c.timeMs * 1000000;
  f.has_id = c.kind != kTraceError;
  f.id = c.id;
  f.bytes = c.bytes.data();
  f.size = static_cast<uint32_t>(c.bytes.size());
  f.has_status = f.has_waiting = c.kind == kTraceAnswer;
  f.status = c.status;
  f.waiting = c.waiting;
  f.has_error = c.kind == kTraceError;
  f.error = c.status;
  ombrix_trace::EncodedTraceCard out;
  return ombrix_trace::encode_trace_card(f, &out) ? bytes_of(out) : std::vector<uint8_t>();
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
