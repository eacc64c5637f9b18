// The self-contained page of a trace; see html_report.h.
#include "html_report.h"

#include <inttypes.h>

#include "exchange_text.h"
#include "html_page.h"
#include "summary_printer.h"
#include "trace_format.h"
#include "track_outline.h"

namespace trace_tools {

HtmlReport::HtmlReport(FILE* out, FILE* err, const char* title) : out(out), err(err), data(out) {
  fputs(kPageHead, out);
  put_html(title, out);
  fputs(kPageHeadEnd, out);
  put_html(title, out);
  fputs(kPageBody, out);
}

void HtmlReport::callback(const ombrix_trace::TraceCard& card, const ombrix_trace::TraceSession& session) {
  (void)session;
  data.callback(card);
}

void HtmlReport::end(uint64_t cards, const char* damage, uint64_t offset, bool torn) {
  data.flush();
  if (compared != nullptr) {
    const ombrix_track::ReferenceTrack& track = compared->referenceTrack();
    data.reference(compared->reportText(), track.size(), track_outline(track));
  }
  fprintf(out, "<script>E({n:%" PRIu64 ",d:", cards);
  if (damage != nullptr) {
    // Our own reason text, but written as a string all the same; put_html
    // leaves no character that could end the script.
    fputc('"', out);
    put_html(damage, out);
    fprintf(out, "\",o:%" PRIu64 ",t:%s});", offset, torn ? "true" : "false");
  } else {
    fputs("null,o:0,t:false});", out);
  }
  fprintf(out, "var PAGE={start:\"%" PRId64 "\",timeoutNs:%" PRId64 ",timeoutMs:\"%.0f\"};</script>\n", start_ns,
          kTraceRequestTimeoutNs, static_cast<double>(kTraceRequestTimeoutNs) / 1e6);
  fputs(kPageEnd, out);
  report_end(cards, damage, offset, torn, err);
}

}  // namespace trace_tools
