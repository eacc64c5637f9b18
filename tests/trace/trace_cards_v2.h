// Builds cards of the trace format's second version (thread, sequence
// numbers, header and outcome cards) at fixed times with the trace module's
// encoder, for tests of the readers.
#ifndef OMBRIX_TESTS_TRACE_TRACE_CARDS_V2_H
#define OMBRIX_TESTS_TRACE_TRACE_CARDS_V2_H

#include <stdint.h>
#include <string.h>

#include <vector>

#include "trace_card_encoder.h"
#include "trace_cards.h"
#include "trace_format.h"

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

// The fields of a header card of a session that began at boot time
// time_ms, wall-clock wall_ms then, and the card they make.
inline ombrix_trace::TraceHeaderFields header_fields(int64_t time_ms, int64_t wall_ms, uint32_t pid, int32_t fix_setting,
                                                     uint32_t reason = kTraceStartFirstConnect) {
  ombrix_trace::TraceHeaderFields f;
  f.time_ns = time_ms * 1000000;
  f.thread = 1;
  f.library = "1.0 \"test\" \x1b[0m\\";
  f.pid = pid;
  f.wall_ns = wall_ms * 1000000;
  f.boot_ns = time_ms * 1000000;
  f.fix_setting = fix_setting;
  f.max_bytes = kTraceDefaultMaxBytes;
  f.reason = reason;
  return f;
}

inline std::vector<uint8_t> header_card(const ombrix_trace::TraceHeaderFields& f) {
  ombrix_trace::EncodedTraceCard out;
  return ombrix_trace::encode_trace_header(f, &out) ? bytes_of(out) : std::vector<uint8_t>();
}

inline std::vector<uint8_t> header_card(int64_t time_ms, int64_t wall_ms, uint32_t pid, int32_t fix_setting,
                                        uint32_t reason = kTraceStartFirstConnect) {
  return header_card(header_fields(time_ms, wall_ms, pid, fix_setting, reason));
}

// The identity of a third-version header, each text hostile to a printer
// (quotes, backslashes, control bytes, bytes beyond ASCII).
struct HeaderIdentity {
  uint8_t trace_id[kTraceIdBytes] = {0x5e, 0x55, 0x10, 0x4e, 0x00, 0x01, 0xff, 0x7f,
                                     0x80, 0x0a, 0x22, 0x5c, 0x1b, 0x9f, 0xc3, 0xa9};
  const char* boot_id = "6c1a9d52-3f1e-4b7a-9e0c-2d8f4a6b1c3e";
  const char* process = "com.example.loc \"svc\"\x01\xff";
  const char* label = "lab \\ bench-7";
  const char* build = "vendor/fp:14/\x1b[31mred\x1b[0m";
  const char* firmware = "MPSS.\xc3\xa9.1\t2";
};

// A header card naming identity, of library "1.0.0" and fix setting 0.
inline std::vector<uint8_t> identity_header_card(int64_t time_ms, int64_t wall_ms, uint32_t pid,
                                                 const HeaderIdentity& identity, uint32_t reason = kTraceStartFirstConnect) {
  ombrix_trace::TraceHeaderFields f = header_fields(time_ms, wall_ms, pid, 0, reason);
  f.library = "1.0.0";
  f.trace_id = identity.trace_id;
  f.boot_id = identity.boot_id;
  f.process = identity.process;
  f.label = identity.label;
  f.build = identity.build;
  f.firmware = identity.firmware;
  return header_card(f);
}

// A header card as the encoder writes it, but claiming format version; the
// fixture of a trace written by a newer writer.
inline std::vector<uint8_t> header_card_of_version(uint32_t version, int64_t time_ms) {
  std::vector<uint8_t> card = header_card(time_ms, 0, 7, 0);
  static const char kName[] = "VERSION";
  // A field is its type (2 bytes), its name's length (2 bytes), the name
  // with its 0, then a uint32's 4 bytes.
  for (size_t i = 0; i + sizeof kName + 4 <= card.size(); ++i) {
    if (memcmp(card.data() + i, kName, sizeof kName) == 0) {
      memcpy(card.data() + i + sizeof kName, &version, sizeof version);
      return card;
    }
  }
  return std::vector<uint8_t>();
}

inline std::vector<uint8_t> card2(const Card2& c) {
  ombrix_trace::TraceCardFields f;
  f.kind = c.kind;
  f.time_ns = c.time_ms * 1000000 + c.extra_ns;
  f.has_id = c.kind != kTraceError && c.kind != kTraceOutcome;
  f.id = c.id;
  f.has_thread = c.thread != 0;
  f.thread = c.thread;
  f.has_seq = c.seq != 0;
  f.seq = c.seq;
  f.bytes = c.bytes.data();
  f.size = static_cast<uint32_t>(c.bytes.size());
  f.has_status = f.has_waiting = c.kind == kTraceAnswer;
  f.status = c.status;
  f.waiting = c.seq != 0;
  f.has_error = c.kind == kTraceError;
  f.error = c.status;
  const bool outcome = c.kind == kTraceOutcome;
  f.has_result = f.has_send_rc = f.has_code = outcome;
  f.result = c.result;
  // The client's codes: -5 no indication in time, -4 refused at once.
  f.send_rc = c.result == kTraceResultAnswered ? 0 : c.result == kTraceResultTimedOut ? -5 : -4;
  f.method = outcome ? c.method : nullptr;
  f.code = c.status;
  ombrix_trace::EncodedTraceCard out;
  return ombrix_trace::encode_trace_card(f, &out) ? bytes_of(out) : std::vector<uint8_t>();
}

inline void append(std::vector<uint8_t>* trace, const std::vector<uint8_t>& card) {
  trace->insert(trace->end(), card.begin(), card.end());
}

}  // namespace trace_test

#endif  // OMBRIX_TESTS_TRACE_TRACE_CARDS_V2_H
