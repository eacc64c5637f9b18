// postcard_dump --html PAGE: one self-contained page (no network, no file
// but itself: its content security policy allows nothing else) to
// investigate a trace with, at any size: the capture sessions' facts; a
// timeline per caller thread of requests, answers, time-outs, late answers
// and callbacks, with zoom and pan, on a UTC axis, where hovering a mark
// shows its call's --explain paragraph; a table of calls that filters to
// failures, time-outs and late answers and jumps to the mark; a histogram of
// round trips on logarithmic scales; and the fixes and injected positions on
// a latitude/longitude grid with a scale bar. With a reference track
// (postcard_dump --reference) the map also draws the track and joins each
// compared fix to its reference position, hovering a fix also says its error
// as --explain does, and the page adds the drive test's report, the error's
// cumulative distribution and the error over the reported uncertainty. The
// data is written as the trace streams (page_data.h); the page's script
// (html_page_script.cpp) draws it and records on <body> how many marks of
// each sort it drew, so a test in a headless browser can compare them with
// the trace.
#ifndef OMBRIX_TOOLS_HTML_REPORT_H
#define OMBRIX_TOOLS_HTML_REPORT_H

#include <stdio.h>

#include "page_data.h"
#include "reference_sink.h"
#include "trace_exchange.h"

namespace trace_tools {

class HtmlReport : public ombrix_trace::ExchangeSink {
 public:
  HtmlReport(FILE* out, FILE* err, const char* title);
  // Draws the comparison reference makes of the exchanges it hands on to
  // this page; reference must outlive the page's end.
  void drawReference(ReferenceSink* reference) { compared = reference; }
  void first(int64_t time_ns) override { start_ns = time_ns; }
  void header(const ombrix_trace::TraceSession& session) override { data.session(session); }
  void exchange(const ombrix_trace::Exchange& e) override { data.call(e); }
  void lateAnswer(const ombrix_trace::LateAnswer& late) override { data.late(late); }
  void callback(const ombrix_trace::TraceCard& card, const ombrix_trace::TraceSession& session) override;
  void end(uint64_t cards, const char* damage, uint64_t offset, bool torn) override;

 private:
  FILE* out;
  FILE* err;
  int64_t start_ns = 0;
  PageData data;
  ReferenceSink* compared = nullptr;
};

}  // namespace trace_tools

#endif  // OMBRIX_TOOLS_HTML_REPORT_H
