// Capture of the exchange with the modem service, for replay on a desk.
//
// Off unless OMBRIX_TRACE names a file when the channel connects, in the
// environment or in the settings file (the environment wins; the same for the
// cap, OMBRIX_TRACE_MAX_BYTES, default 4 MiB). Then a header card opens the
// session, and every request, its outcome, every answer and every event or
// error callback is appended to that file as one postcard (see
// trace_format.h). When the next card would pass the cap the file is renamed
// to FILE.1 and a new one begins. A refused file or a failed write stops
// capture with one warning; capture never changes what a caller gets.
//
// The file holds the user's positions: it is opened under the rules of
// capture_file_rules.h (a regular file of the process's own user that no one
// else may use, one writer per file, a torn tail cut before it is
// continued). Every card is built on the thread of its event, with that
// event's time, and handed to the library's background writer, whose thread
// opens, appends to, rotates and closes the file (capture_sink.h): a caller
// or a modem callback never waits on the file. A card that finds the
// writer's queue full is dropped, counted and said in a dropped card. All
// functions are safe from any thread; while capture is off each costs one
// atomic load. A forked child captures nothing.
#ifndef OMBRIX_ADAPTOR_EXCHANGE_TRACE_H
#define OMBRIX_ADAPTOR_EXCHANGE_TRACE_H

#include <stdint.h>

#include "trace_waiting_requests.h"

namespace exchange_trace {

// Starts capture when a trace file is configured. Only the first call that
// finds one starts it; later calls change nothing. The file itself is opened
// on the writer's thread: this returns without waiting for it.
void start();

// True while cards are being written.
bool capturing();

// A request on its way, kept on the sender's stack from before its send
// until its send returns, so that an answer can tell which request it
// completed. seq is 0 when the request was not captured.
using InFlight = ombrix_trace::WaitingRequest;

// A request is about to be sent: registers it, then hands its card over,
// so that an answer can name it however slow the file is.
void request_sent(InFlight* request, const void* payload, uint32_t size, uint32_t timeout_ms);
// Its send returned rc: unregisters it. The TraceResult of the send.
uint32_t request_returned(InFlight* request, int rc);
// The native method that sent request seq returns code to Java; received
// (size bytes, null for none) is the record its send received. An answer
// card names the request it most likely completed, but with two requests of
// one id waiting the client may wake the other one: the outcome is what the
// request really got.
void request_outcome(uint64_t seq, uint32_t result, int32_t send_rc, const char* method, int32_t code,
                     const void* received, uint32_t size);

// The size of the indication record the service answers id with.
uint32_t answer_size(uint32_t id);

// The response callback got the indication record of id: answer_arrived
// notes when and which request it completes, before the record goes to its
// waiter; answer_delivered, after, hands its card over, so that the waiter
// never waits on capture.
struct ArrivedAnswer {
  bool captured;
  uint32_t id;
  uint64_t seq;  // 0: nobody waited for it
  int64_t time_ns;
};
ArrivedAnswer answer_arrived(uint32_t id, const void* record);
void answer_delivered(const ArrivedAnswer& answer, const void* record);
void event_received(uint32_t id);
void error_received(int32_t error);

}  // namespace exchange_trace

#endif  // OMBRIX_ADAPTOR_EXCHANGE_TRACE_H
