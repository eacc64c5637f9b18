// Builds the bytes of trace cards with the framework's postcard writer: the
// header card that opens a session and the card of each event. Fields
// flagged absent are left out; the field order is the format's.
//
//   TraceCardFields fields;
//   fields.kind = kTraceEvent;
//   fields.time_ns = boot_ns;
//   fields.has_id = true;
//   fields.id = 9;
//   EncodedTraceCard card;
//   if (encode_trace_card(fields, &card)) write(fd, card.bytes(), card.size());
//
// Encoding allocates without throwing; false when memory is exhausted or a
// time does not fit the card's 32-bit fields.
#ifndef OMBRIX_TRACE_TRACE_CARD_ENCODER_H
#define OMBRIX_TRACE_TRACE_CARD_ENCODER_H

#include <stdint.h>

namespace vx_loc_fw {
class OutPostcard;
}

namespace ombrix_trace {

// The fields of one event's card (every kind but the header).
struct TraceCardFields {
  uint32_t kind = 0;    // a TraceKind
  int64_t time_ns = 0;  // boot-time clock, when the event happened
  bool has_id = false;
  uint32_t id = 0;
  const void* bytes = nullptr;  // left out when null or size is 0
  uint32_t size = 0;
  bool has_status = false;
  int32_t status = 0;
  bool has_waiting = false;
  bool waiting = false;
  bool has_error = false;
  int32_t error = 0;
  bool has_thread = false;
  uint32_t thread = 0;
  bool has_seq = false;
  uint64_t seq = 0;
  bool has_result = false;
  uint32_t result = 0;
  bool has_send_rc = false;
  int32_t send_rc = 0;
  const char* method = nullptr;  // left out when null
  bool has_code = false;
  int32_t code = 0;
};

// The fields of a header card; its VERSION is the writer's format version.
struct TraceHeaderFields {
  int64_t time_ns = 0;
  uint32_t thread = 0;
  const char* library = "";
  uint32_t pid = 0;
  int64_t wall_ns = 0;  // CLOCK_REALTIME, read together with ...
  int64_t boot_ns = 0;  // ... CLOCK_BOOTTIME
  int32_t fix_setting = -1;
  uint64_t max_bytes = 0;
  uint32_t reason = 0;  // a TraceStartReason
  // The trace's identity: each left out when null (the trace id is
  // kTraceIdBytes long).
  const uint8_t* trace_id = nullptr;
  const char* boot_id = nullptr;
  const char* process = nullptr;
  const char* label = nullptr;
  const char* build = nullptr;
  const char* firmware = nullptr;
};

// A finished card's bytes, owned until it is destroyed or encoded again.
class EncodedTraceCard {
 public:
  EncodedTraceCard() : card(nullptr) {}
  ~EncodedTraceCard();
  EncodedTraceCard(const EncodedTraceCard&) = delete;
  EncodedTraceCard& operator=(const EncodedTraceCard&) = delete;

  // Null and 0 before a successful encoding.
  const uint8_t* bytes() const;
  uint32_t size() const;

 private:
  friend bool encode_trace_card(const TraceCardFields& fields, EncodedTraceCard* out);
  friend bool encode_trace_header(const TraceHeaderFields& fields, EncodedTraceCard* out);
  void hold(vx_loc_fw::OutPostcard* finished);

  vx_loc_fw::OutPostcard* card;
};

bool encode_trace_card(const TraceCardFields& fields, EncodedTraceCard* out);
bool encode_trace_header(const TraceHeaderFields& fields, EncodedTraceCard* out);

}  // namespace ombrix_trace

#endif  // OMBRIX_TRACE_TRACE_CARD_ENCODER_H
