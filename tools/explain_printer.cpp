// The per-call paragraphs of --explain; see explain_printer.h.
#include "explain_printer.h"

#include <inttypes.h>

#include "exchange_text.h"
#include "loc_service_messages.h"
#include "reference_match.h"
#include "summary_printer.h"
#include "trace_format.h"
#include "trace_pairing.h"

namespace trace_tools {

namespace {
const double kNsPerMs = 1e6;
const double kNsPerSec = 1e9;
}  // namespace

void ExplainPrinter::when(const ombrix_trace::TraceSession* session, int64_t ns) {
  char wall[48];
  fprintf(out, "%.3f s boot time", static_cast<double>(ns) / kNsPerSec);
  if (wall_text(session, ns, wall, sizeof wall)) fprintf(out, " (%s)", wall);
}

void ExplainPrinter::header(const ombrix_trace::TraceSession& s) {
  if (only != 0) return;
  fprintf(out, "capture session (format %" PRIu32 ", library \"", s.version);
  put_escaped(s.library.c_str(), out);
  fprintf(out, "\", process %" PRIu32 ", %s) at offset %" PRIu64 "\n\n", s.pid,
          s.reason == kTraceStartRotation ? "after a rotation" : "from the first connect", s.offset);
}

void ExplainPrinter::exchange(const ombrix_trace::Exchange& e) {
  if (only != 0 && e.call != only) return;
  seen = true;
  const char* method = method_of(e);
  fprintf(out, "call %" PRIu64 ": ", e.call);
  put_escaped(method, out);
  fprintf(out, " sent request %" PRIu32 " (%s", e.id, request_name(e.id));
  int32_t word = 0;
  if (request_word_of(e, &word)) fprintf(out, ", request word %" PRId32, word);
  InjectionView injected;
  if (injection_of(e, &injected)) {
    if (injected.position_valid) {
      fprintf(out, ", position %.7f %.7f hepe %" PRIu32 " m", injected.latitude, injected.longitude, injected.hepe);
    } else {
      fprintf(out, ", no position");
    }
    fprintf(out, ", %d access points", injected.ap_count);
  }
  fprintf(out, ")");
  if (e.has_seq) fprintf(out, " as request #%" PRIu64, e.seq);
  if (e.has_thread) fprintf(out, " on thread %" PRIu32, e.thread);
  fprintf(out, " at ");
  when(e.session, e.request_ns);
  fprintf(out, ", card at offset %" PRIu64 ".\n", e.request_offset);

  if (e.answered) {
    fprintf(out, "  The answer came after %.1f ms with status %" PRId32 " (%s)",
            static_cast<double>(e.answer_ns - e.request_ns) / kNsPerMs, e.status,
            e.status == 0 ? "success" : "failure");
    FixView fix;
    if (fix_of(e, &fix)) {
      if (fix.position_valid) {
        fprintf(out, ": fix %.7f %.7f, uncertainty %.1f m%s", fix.latitude, fix.longitude,
                static_cast<double>(fix.uncertainty), fix.uncertainty_valid ? "" : " (not valid)");
      } else {
        fprintf(out, ": no valid position (latitude valid %d, longitude valid %d)", fix.latitude_valid ? 1 : 0,
                fix.longitude_valid ? 1 : 0);
      }
      if (!fix.timestamp_valid) fprintf(out, ", no timestamp");
    }
    fprintf(out, ".\n");
  } else if (e.outcome_missing) {
    fprintf(out, "  No answer, and the trace ends before the request returned.\n");
  } else {
    fprintf(out, "  No answer came within the %.0f ms time-out.\n", static_cast<double>(kTraceRequestTimeoutNs) / kNsPerMs);
  }
  if (e.extra != nullptr) put_reference_explain(e.extra->reference, out);

  if (e.has_outcome) {
    fprintf(out, "  The send %s (it returned %" PRId32 ")", result_name(e.result), e.send_rc);
    if (e.has_code) {
      fprintf(out, "; ");
      put_escaped(method, out);
      fprintf(out, " returned %" PRId32 " to Java: %s", e.code, code_meaning(method, e.code));
    }
    fprintf(out, ".\n");
  } else if (!e.has_seq) {
    fprintf(out, "  A first-version trace does not record what ");
    put_escaped(method, out);
    fprintf(out, " returned.\n");
  }

  const ombrix_trace::TraceSession* s = e.session;
  if (s != nullptr && s->has_header) {
    fprintf(out, "  Settings: fix request setting %" PRId32, s->fix_setting);
    if (s->fix_setting == 1) fprintf(out, " (request 103)");
    else if (s->fix_setting >= 0 && s->fix_setting != 2) fprintf(out, " (request 131)");
    else fprintf(out, " (not read yet)");
    fprintf(out, ", cap %" PRIu64 " bytes, process %" PRIu32 ".\n", s->max_bytes, s->pid);
  }
  fputc('\n', out);
}

void ExplainPrinter::lateAnswer(const ombrix_trace::LateAnswer& late) {
  const ombrix_trace::TraceCard& card = *late.card;
  if (only != 0 && late.for_call != only) return;
  fprintf(out, "answer %" PRIu32 " with status %" PRId32 " at ", card.id, card.status);
  when(late.session, card.time_ns);
  fprintf(out, ", card at offset %" PRIu64 ": ", card.offset);
  if (late.for_call != 0) {
    fprintf(out, "late, after call %" PRIu64 " had timed out; nobody got it.\n\n", late.for_call);
  } else {
    fprintf(out, "no request of the trace was waiting for it; nobody got it.\n\n");
  }
}

void ExplainPrinter::end(uint64_t cards, const char* damage, uint64_t offset, bool torn) {
  report_end(cards, damage, offset, torn, err);
}

}  // namespace trace_tools
