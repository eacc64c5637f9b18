// postcard_dump --explain [N]: a short paragraph per call (or for call N
// only): the native method and its return code with its meaning, the request
// decoded, the answer or the time-out, late or unsolicited answers and who got
// them, the settings in force, and wall-clock times that line up with logcat.
#ifndef OMBRIX_TOOLS_EXPLAIN_PRINTER_H
#define OMBRIX_TOOLS_EXPLAIN_PRINTER_H

#include <stdint.h>
#include <stdio.h>

#include "trace_exchange.h"

namespace trace_tools {

class ExplainPrinter : public ombrix_trace::ExchangeSink {
 public:
  // only 0: every call.
  ExplainPrinter(uint64_t only, FILE* out, FILE* err) : only(only), out(out), err(err) {}
  void header(const ombrix_trace::TraceSession& session) override;
  void exchange(const ombrix_trace::Exchange& e) override;
  void lateAnswer(const ombrix_trace::LateAnswer& late) override;
  void end(uint64_t cards, const char* damage, uint64_t offset, bool torn) override;

  bool found() const { return seen; }

 private:
  void when(const ombrix_trace::TraceSession* session, int64_t ns);

  uint64_t only;
  FILE* out;
  FILE* err;
  bool seen = false;
};

}  // namespace trace_tools

#endif  // OMBRIX_TOOLS_EXPLAIN_PRINTER_H
