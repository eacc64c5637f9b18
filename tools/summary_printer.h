// postcard_dump --summary: one line per exchange of a trace, as its request
// closes (answered, timed out, or its outcome recorded), and one per late
// answer, event and error callback; times from the trace's first card.
#ifndef OMBRIX_TOOLS_SUMMARY_PRINTER_H
#define OMBRIX_TOOLS_SUMMARY_PRINTER_H

#include <stdio.h>

#include "trace_exchange.h"

namespace trace_tools {

class SummaryPrinter : public ombrix_trace::ExchangeSink {
 public:
  SummaryPrinter(FILE* out, FILE* err) : out(out), err(err) {}
  void first(int64_t time_ns) override { start_ns = time_ns; }
  void exchange(const ombrix_trace::Exchange& e) override;
  void lateAnswer(const ombrix_trace::LateAnswer& late) override;
  void callback(const ombrix_trace::TraceCard& card, const ombrix_trace::TraceSession& session) override;
  void end(uint64_t cards, const char* damage, uint64_t offset, bool torn) override;

 private:
  double at(int64_t ns) const;

  FILE* out;
  FILE* err;
  int64_t start_ns = 0;
};

// Reports the end of a trace on err the same way for every mode: nothing when
// it ended cleanly, else the damage with its file offset.
void report_end(uint64_t cards, const char* damage, uint64_t offset, bool torn, FILE* err);

}  // namespace trace_tools

#endif  // OMBRIX_TOOLS_SUMMARY_PRINTER_H
