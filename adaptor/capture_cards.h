// The card of each captured event, built on the thread the event happened
// on, which each card names; its time (boot-time clock) is read here, or
// given where the card is built after its event (an answer, built once its
// waiter has it; a rotation's header). Each returns false when memory for
// the card is exhausted; the exchange itself goes on without it.
#ifndef OMBRIX_ADAPTOR_CAPTURE_CARDS_H
#define OMBRIX_ADAPTOR_CAPTURE_CARDS_H

#include <stdint.h>

#include "capture_identity.h"
#include "trace_card_encoder.h"

namespace exchange_trace {

// The boot-time clock now, in ns: the time of an event.
int64_t event_time_ns();

// The card that opens a session or a rotated file at time_ns: what a reader
// needs to tell who wrote the trace (identity), under which settings, and
// how its times map to the wall clock (the two clocks read now).
bool header_card(uint32_t reason, uint64_t cap, int64_t time_ns, const CaptureIdentity& identity,
                 ombrix_trace::EncodedTraceCard* out);
bool request_card(uint32_t id, uint64_t seq, const void* payload, uint32_t size, ombrix_trace::EncodedTraceCard* out);
// An answer that came at time_ns; seq 0: no request was waiting for it.
// record is the whole indication record of size bytes, or null.
bool answer_card(uint32_t id, uint64_t seq, int64_t time_ns, const void* record, uint32_t size,
                 ombrix_trace::EncodedTraceCard* out);
bool outcome_card(uint64_t seq, uint32_t result, int32_t send_rc, const char* method, int32_t code,
                  const void* received, uint32_t size, ombrix_trace::EncodedTraceCard* out);
bool event_card(uint32_t id, ombrix_trace::EncodedTraceCard* out);
bool error_card(int32_t error, ombrix_trace::EncodedTraceCard* out);
// The writer noted at time_ns that it had dropped count cards. It names no
// thread: the cards lost may be any thread's.
bool dropped_card(uint32_t count, int64_t time_ns, ombrix_trace::EncodedTraceCard* out);

}  // namespace exchange_trace

#endif  // OMBRIX_ADAPTOR_CAPTURE_CARDS_H
