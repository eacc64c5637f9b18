// The card of each captured event, built the moment the event happens: its
// time (boot-time clock) and the thread it happened on are read here.
// Each returns false when memory for the card is exhausted; the exchange
// itself goes on without it.
#ifndef OMBRIX_ADAPTOR_CAPTURE_CARDS_H
#define OMBRIX_ADAPTOR_CAPTURE_CARDS_H

#include <stdint.h>

#include "capture_identity.h"
#include "trace_card_encoder.h"

namespace exchange_trace {

// The card that opens a session or a rotated file: what a reader needs to
// tell who wrote the trace, under which settings, and how its times map to
// the wall clock.
bool header_card(uint32_t reason, uint64_t cap, const CaptureIdentity& identity, ombrix_trace::EncodedTraceCard* out);
bool request_card(uint32_t id, uint64_t seq, const void* payload, uint32_t size, ombrix_trace::EncodedTraceCard* out);
// seq 0: no request was waiting for it. record is the whole indication
// record of size bytes, or null.
bool answer_card(uint32_t id, uint64_t seq, const void* record, uint32_t size, ombrix_trace::EncodedTraceCard* out);
bool outcome_card(uint64_t seq, uint32_t result, int32_t send_rc, const char* method, int32_t code,
                  const void* received, uint32_t size, ombrix_trace::EncodedTraceCard* out);
bool event_card(uint32_t id, ombrix_trace::EncodedTraceCard* out);
bool error_card(int32_t error, ombrix_trace::EncodedTraceCard* out);

}  // namespace exchange_trace

#endif  // OMBRIX_ADAPTOR_CAPTURE_CARDS_H
