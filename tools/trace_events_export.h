// postcard_dump --trace-events: the trace in the Trace Event JSON format that
// Perfetto's UI and Chrome's trace viewer open. Each call is a complete
// event on its caller's track (process = the capture's pid, thread = the
// kernel thread id capture recorded) with its call number, id, result and
// round trip as arguments; each answer a zero-length event on the thread it
// came on, joined to its call by a flow; time-outs, late answers and the
// modem's event and error callbacks are instant events. Timestamps are the
// trace's boot-time clock in microseconds, so the file lines up with any
// other trace of the same boot.
#ifndef OMBRIX_TOOLS_TRACE_EVENTS_EXPORT_H
#define OMBRIX_TOOLS_TRACE_EVENTS_EXPORT_H

#include <stdint.h>
#include <stdio.h>

#include <unordered_set>

#include "trace_exchange.h"

namespace trace_tools {

// Names are given to at most this many processes and threads; a trace of
// more (only a crafted one has them) shows the rest by number.
const size_t kMaxNamedTracks = 4096;

class TraceEventsExport : public ombrix_trace::ExchangeSink {
 public:
  TraceEventsExport(FILE* out, FILE* err);
  void header(const ombrix_trace::TraceSession& session) override;
  void exchange(const ombrix_trace::Exchange& e) override;
  void lateAnswer(const ombrix_trace::LateAnswer& late) override;
  void callback(const ombrix_trace::TraceCard& card, const ombrix_trace::TraceSession& session) override;
  void end(uint64_t cards, const char* damage, uint64_t offset, bool torn) override;

 private:
  // Opens the next event: the comma before every event but the first.
  void open(const char* phase, uint32_t pid, uint32_t tid, int64_t ts_ns);
  void nameThread(uint32_t pid, uint32_t tid, const char* role);
  void instant(const char* name, const ombrix_trace::TraceSession* session, bool has_thread, uint32_t thread, int64_t ns);

  FILE* out;
  FILE* err;
  bool first_event = true;
  uint64_t flows = 0;
  std::unordered_set<uint64_t> named_processes;
  std::unordered_set<uint64_t> named_threads;  // pid << 32 | tid
};

}  // namespace trace_tools

#endif  // OMBRIX_TOOLS_TRACE_EVENTS_EXPORT_H
