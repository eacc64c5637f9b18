// The one-line-per-exchange summary; see summary_printer.h.
#include "summary_printer.h"

#include <inttypes.h>

#include "exchange_text.h"
#include "reference_match.h"
#include "trace_format.h"

namespace trace_tools {

namespace {
const double kNsPerMs = 1e6;
const double kNsPerSec = 1e9;
}  // namespace

void report_end(uint64_t cards, const char* damage, uint64_t offset, bool torn, FILE* err) {
  if (damage == nullptr) return;
  if (torn) {
    fprintf(err, "the last card, at offset %" PRIu64 ", is cut short; the %" PRIu64 " whole cards before it are used\n",
            offset, cards);
  } else {
    fprintf(err, "damaged trace at offset %" PRIu64 ": %s; the %" PRIu64 " whole cards before it are used\n", offset,
            damage, cards);
  }
}

double SummaryPrinter::at(int64_t ns) const { return static_cast<double>(ns - start_ns) / kNsPerSec; }

void SummaryPrinter::exchange(const ombrix_trace::Exchange& e) {
  fprintf(out, "%10.3f s  request %" PRIu32, at(e.request_ns), e.id);
  if (!e.answered) {
    fprintf(out, "  no answer%s", e.outcome_missing ? " (no outcome recorded)" : " (timed out)");
  } else {
    fprintf(out, "  status %" PRId32, e.status);
    FixView fix;
    if (fix_of(e, &fix)) {
      if (fix.position_valid) {
        fprintf(out, "  fix %.7f %.7f %.1f m", fix.latitude, fix.longitude, static_cast<double>(fix.uncertainty));
      } else {
        fprintf(out, "  no valid position (latitude valid %d, longitude valid %d)", fix.latitude_valid ? 1 : 0,
                fix.longitude_valid ? 1 : 0);
      }
    }
    if (e.extra != nullptr) put_reference_summary(e.extra->reference, out);
    fprintf(out, "  round trip %.1f ms", static_cast<double>(e.answer_ns - e.request_ns) / kNsPerMs);
    if (e.timed_out) fprintf(out, " (after the time-out)");
  }
  if (e.has_code) {
    fprintf(out, "  -> ");
    put_escaped(method_of(e), out);
    fprintf(out, " %" PRId32, e.code);
  }
  fputc('\n', out);
}

void SummaryPrinter::lateAnswer(const ombrix_trace::LateAnswer& late) {
  const ombrix_trace::TraceCard& card = *late.card;
  fprintf(out, "%10.3f s  answer %" PRIu32 " status %" PRId32, at(card.time_ns), card.id, card.status);
  if (late.for_call != 0) {
    fprintf(out, "  late: after call %" PRIu64 " timed out; nobody got it\n", late.for_call);
  } else {
    fprintf(out, "  that no request of the trace waited for\n");
  }
}

void SummaryPrinter::callback(const ombrix_trace::TraceCard& card, const ombrix_trace::TraceSession& session) {
  (void)session;
  if (card.kind == kTraceEvent) {
    fprintf(out, "%10.3f s  event %" PRIu32 "\n", at(card.time_ns), card.id);
  } else {
    fprintf(out, "%10.3f s  error %" PRId32 "\n", at(card.time_ns), card.error);
  }
}

void SummaryPrinter::end(uint64_t cards, const char* damage, uint64_t offset, bool torn) {
  report_end(cards, damage, offset, torn, err);
}

}  // namespace trace_tools
