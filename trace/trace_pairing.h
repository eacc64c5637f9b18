// Pairs the requests of a trace with their answers and outcomes while the
// trace streams past, and hands each finished exchange to a sink.
//
// A second-version trace says it itself: an answer carries the SEQ of the
// request it most likely completed (none when nobody waited; a later one
// naming the same request replaces the earlier), and an outcome card closes
// the request with the code its native method returned and the record the
// request really received, which wins where the two differ (the client woke
// another waiter of the id). In a first-version trace a request is answered
// by the first answer of its id that arrives before the request's time-out;
// a later one is late, never the answer of the next request. Memory is
// bounded by the requests still open, which the time-out bounds in both
// versions.
#ifndef OMBRIX_TRACE_TRACE_PAIRING_H
#define OMBRIX_TRACE_TRACE_PAIRING_H

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <utility>
#include <vector>

#include "trace_exchange.h"
#include "trace_reader.h"
#include "trace_source.h"

namespace ombrix_trace {

class ExchangePairer {
 public:
  explicit ExchangePairer(ExchangeSink* sink);
  ExchangePairer(const ExchangePairer&) = delete;
  ExchangePairer& operator=(const ExchangePairer&) = delete;

  void add(const TraceCard& card);
  // Flushes every open request (timed out, or its outcome missing).
  void finish();

 private:
  void expire(int64_t now_ns);
  void close(size_t at);
  // e is answered by the record card holds, with that status.
  void takeAnswer(Exchange* e, const TraceCard& card, int32_t status);
  void startSession(const TraceCard& card);

  ExchangeSink* sink;
  TraceSession session;
  std::deque<Exchange> open;  // in request order
  uint64_t calls = 0;
  // The last timed-out call per id, for late answers; few ids exist.
  std::vector<std::pair<uint32_t, uint64_t>> last_timed_out;
};

// Reads source to its end through a pairer into sink. Returns 0 for a clean
// trace, 1 for damage (whole cards before it were used), 2 a read error or
// a header of a format version newer than the reader's.
int pair_trace(TraceSource* source, ExchangeSink* sink);
// The same for one trace kept in count files, read in order through one
// pairer (a rotated pair: FILE.1, then FILE); offsets count on through the
// files, as in their bytes back to back. Reading stops at the first damage.
// *newer_version (when given) is the VERSION of a header newer than the
// reader's that stopped it, else 0.
int pair_trace_files(TraceSource* const* sources, size_t count, ExchangeSink* sink, uint32_t* newer_version = nullptr);

}  // namespace ombrix_trace

#endif  // OMBRIX_TRACE_TRACE_PAIRING_H
