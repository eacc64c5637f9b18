// postcard_dump --html FILE: one self-contained page (no network, no
// external script) drawing a trace: a timeline per thread of requests,
// answers, time-outs and late answers; a histogram of round trips; and the
// fixes with their uncertainty circles beside the injected positions. The
// data is written as the trace streams; the page's own script draws it and
// records on <body> how many marks of each sort it drew, so a test in a
// headless browser can compare them with the trace.
#ifndef OMBRIX_TOOLS_HTML_REPORT_H
#define OMBRIX_TOOLS_HTML_REPORT_H

#include <stdio.h>

#include "trace_exchange.h"

namespace trace_tools {

class HtmlReport : public ombrix_trace::ExchangeSink {
 public:
  HtmlReport(FILE* out, FILE* err, const char* title);
  void first(int64_t time_ns) override { start_ns = time_ns; }
  void exchange(const ombrix_trace::Exchange& e) override;
  void lateAnswer(const ombrix_trace::LateAnswer& late) override;
  void callback(const ombrix_trace::TraceCard& card, const ombrix_trace::TraceSession& session) override;
  void end(uint64_t cards, const char* damage, uint64_t offset, bool torn) override;

 private:
  double ms(int64_t ns) const;

  FILE* out;
  FILE* err;
  int64_t start_ns = 0;
};

}  // namespace trace_tools

#endif  // OMBRIX_TOOLS_HTML_REPORT_H
