// postcard_dump --summary: one line per exchange of a trace, as its request
// closes (answered, timed out, or its outcome recorded), numbered as
// --explain numbers calls, and one per late answer, event and error
// callback; times from the trace's first card.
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
  // Writes the time of ns from the first card, right-aligned.
  void at(int64_t ns);

  FILE* out;
  FILE* err;
  int64_t start_ns = 0;
  uint64_t given_up_count = 0;
};

// Reports the end of a trace on err the same way for every mode: nothing when
// it ended cleanly, else the damage with its file offset.
void report_end(uint64_t cards, const char* damage, uint64_t offset, bool torn, FILE* err);
// Says on err how many requests the pairer gave up on, when any.
void report_given_up(uint64_t count, FILE* err);
// "may be call N's answer (T ms after its request; ...)" for an answer of
// id that came at answer_ns.
void put_doubt_summary(const ombrix_trace::AnswerDoubt& doubt, uint32_t id, int64_t answer_ns, FILE* out);

}  // namespace trace_tools

#endif  // OMBRIX_TOOLS_SUMMARY_PRINTER_H
