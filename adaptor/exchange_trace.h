// Capture of the exchange with the modem service, for replay on a desk.
//
// Off unless the environment variable OMBRIX_TRACE names a file when the
// channel connects. Then every request, every answer and every event or error
// callback is appended to that file as one postcard (see
// exchange_trace_format.h), until OMBRIX_TRACE_MAX_BYTES (default 4 MiB) would
// be passed or a write fails; either stops capture with one warning. Capture
// never changes what a caller gets. All functions are safe from any thread;
// while capture is off each costs one atomic load.
#ifndef OMBRIX_ADAPTOR_EXCHANGE_TRACE_H
#define OMBRIX_ADAPTOR_EXCHANGE_TRACE_H

#include <stdint.h>

namespace exchange_trace {

// Starts capture when OMBRIX_TRACE is set; only the first call that finds it
// set opens the file, later calls change nothing.
void start_from_environment();

// True while cards are being written.
bool capturing();

// A request is about to be sent, and its send has returned.
void request_sent(uint32_t id, const void* payload, uint32_t size);
void request_returned(uint32_t id);

// The response callback got the indication record of id.
void answer_received(uint32_t id, const void* record);
void event_received(uint32_t id);
void error_received(int32_t error);

}  // namespace exchange_trace

#endif  // OMBRIX_ADAPTOR_EXCHANGE_TRACE_H
