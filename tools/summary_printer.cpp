// The one-line-per-exchange summary; see summary_printer.h.
#include "summary_printer.h"

#include <inttypes.h>

#include "exchange_text.h"
#include "reference_match.h"
#include "trace_format.h"
#include "trace_pairing.h"

namespace trace_tools {

namespace {
// Prints a trace as text on out, one line per exchange, late answer or callback, and leaves the
// closing reports to err. Times are taken relative to start_ns, which first() sets, so that call
// has to come before the ones that print a time. exchange() also counts the requests that carry a
// given-up reason, and end() reports that count before the state of the trace's end. report_end
// and put_doubt_summary use no state of the printer, so other output modes can call them too.
const int64_t kNsPerMs = 1000000;
const int64_t kNsPerSecond = 1000000000;
}  // namespace

void report_end(uint64_t cards, const char* damage, uint64_t offset, bool torn, FILE* err) {
  if (damage == nullptr) return;
  // For a torn end the damage text is not printed, since the sentence here already says that the
  // card is cut short.
  if (torn) {
    fprintf(err, "the last card, at offset %" PRIu64 ", is cut short; the %" PRIu64 " whole cards before it are used\n",
            offset, cards);
  } else {
    fprintf(err, "damaged trace at offset %" PRIu64 ": %s; the %" PRIu64 " whole cards before it are used\n", offset,
            damage, cards);
  }
}

void SummaryPrinter::at(int64_t ns) {
  // A card 1500000000 ns after the first one is shown as 1.500 s; a card timed before the first
  // one gives a negative difference.
  put_fixed_width(ns - start_ns, kNsPerSecond, 3, 10, out);
  fputs(" s", out);
}

void put_doubt_summary(const ombrix_trace::AnswerDoubt& d, uint32_t id, int64_t answer_ns, FILE* out) {
  fprintf(out, "may be call %" PRIu64 "'s answer (", d.earlier_call);
  put_fixed(answer_ns - d.earlier_request_ns, kNsPerMs, 1, out);
  fprintf(out, " ms after its request; answers of %" PRIu32 " may be one request late since call %" PRIu64 " timed out)",
          id, d.timed_out_call);
}

void SummaryPrinter::exchange(const ombrix_trace::Exchange& e) {
  at(e.request_ns);
  fprintf(out, "  call %" PRIu64 "  request %" PRIu32, e.call, e.id);
  const char* given_up = given_up_reason(e.given_up);
  // Counted whether or not an answer came, so the total that end() reports covers both branches
  // below.
  if (given_up != nullptr) ++given_up_count;
  if (!e.answered) {
    if (given_up != nullptr) {
      fprintf(out, "  no answer (given up: %s)", given_up);
    } else {
      // A request that was not given up gets one of two reasons here: its outcome is missing from
      // the trace, or it timed out.
      fprintf(out, "  no answer%s", e.outcome_missing ? " (no outcome recorded)" : " (timed out)");
    }
  } else {
    fprintf(out, "  status %" PRId32, e.status);
    FixView fix;
    // fix is read only when fix_of succeeds; other answers get no position text at all.
    if (fix_of(e, &fix)) {
      if (fix.position_valid) {
        fprintf(out, "  fix %.7f %.7f %.1f m", fix.latitude, fix.longitude, static_cast<double>(fix.uncertainty));
      } else {
        fprintf(out, "  no valid position (latitude valid %d, longitude valid %d)", fix.latitude_valid ? 1 : 0,
                fix.longitude_valid ? 1 : 0);
      }
    }
    if (e.extra != nullptr) put_reference_summary(e.extra->reference, out);
    fputs("  round trip ", out);
    put_fixed(e.answer_ns - e.request_ns, kNsPerMs, 1, out);
    fputs(" ms", out);
    // An answer can be present on a call that timed out, and its round trip is still printed, with
    // this remark.
    if (e.timed_out) fprintf(out, " (after the time-out)");
    if (e.doubt.earlier_call != 0) {
      fputs("  ", out);
      put_doubt_summary(e.doubt, e.id, e.answer_ns, out);
    }
    if (given_up != nullptr) fprintf(out, "  (given up before its outcome: %s)", given_up);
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
  at(card.time_ns);
  fprintf(out, "  answer %" PRIu32 " status %" PRId32, card.id, card.status);
  // The order of these tests matters: a card with a sequence number is described by that number
  // alone, and for_call and doubt count only for cards without one.
  if (card.has_seq) {
    fprintf(out, "  names sequence number %" PRIu64 ", a request not open here (sent before the trace begins, or "
                 "already returned)\n",
            card.seq);
  } else if (late.for_call != 0) {
    fprintf(out, "  late: after call %" PRIu64 " timed out; nobody got it\n", late.for_call);
  } else if (late.doubt.earlier_call != 0) {
    fputs("  nobody waited for it; ", out);
    put_doubt_summary(late.doubt, card.id, card.time_ns, out);
    fputc('\n', out);
  } else {
    fprintf(out, "  that no request of the trace waited for\n");
  }
}

void SummaryPrinter::callback(const ombrix_trace::TraceCard& card, const ombrix_trace::TraceSession& session) {
  (void)session;
  at(card.time_ns);
  if (card.kind == kTraceEvent) {
    fprintf(out, "  event %" PRIu32 "\n", card.id);
  } else {
    fprintf(out, "  error %" PRId32 "\n", card.error);
  }
}

void report_given_up(uint64_t count, FILE* err) {
  if (count == 0) return;
  fprintf(err,
          "requests given up on before they closed: %" PRIu64 " (more than %" PRIu32
          " were open at once, or a sequence number came again)\n",
          count, ombrix_trace::kMaxOpenRequests);
}

void SummaryPrinter::end(uint64_t cards, const char* damage, uint64_t offset, bool torn) {
  report_given_up(given_up_count, err);
  report_end(cards, damage, offset, torn, err);
}

}  // namespace trace_tools
