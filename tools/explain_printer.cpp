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

// Divisors that turn nanoseconds into the unit a sentence prints: 1500000 ns over kNsPerMs reads
// as 1.5 ms.
const int64_t kNsPerMs = 1000000;
const int64_t kNsPerSecond = 1000000000;

// The fix request setting in force at a getKelFix call. The setting is read at the first fix and then holds for the process, so a
// session header written after it was read (a rotation) tells its value;
// otherwise the request the call sent tells only whether it was 1.
void put_fix_setting(const ombrix_trace::Exchange& e, const ombrix_trace::TraceSession& s, FILE* out) {
  // The request sent is the fallback evidence: 103 goes out when the setting is 1, 131 otherwise.
  const bool best = e.id == kMsgBestPosition;
  // A negative setting or 2 does not count as a value read from the header, so the request alone
  // decides then.
  const bool header_read = s.fix_setting >= 0 && s.fix_setting != 2;
  // The header is believed where it agrees with the request. Setting 0 with request 131 prints 0;
  // setting 0 with request 103 disagrees, so the next branch prints 1 from the request.
  if (header_read && (s.fix_setting == 1) == best) {
    fprintf(out, "fix request setting %" PRId32 " (request %" PRIu32 ")", s.fix_setting, e.id);
  } else if (best) {
    fputs("fix request setting 1 (request 103)", out);
  } else {
    fputs("fix request setting other than 1 (request 131; the trace does not record which value)", out);
  }
}

}  // namespace

// The extern declaration in the header gives this const array external linkage; without it the
// array would be local to this source file. The page's explainCall carries the same sentence and
// has to change with it.
const char kGivenUpNoAnswer[] = "  No answer by the time the pairer gave up waiting for it.\n";

// reason goes straight to %s, so it must not be null; exchange() calls this after testing
// given_up_reason()'s result.
void put_given_up_explain(const char* reason, FILE* out) {
  fprintf(out, "  The pairer gave up waiting for it (%s): what came for it later is not known.\n", reason);
}

// The boot time is printed in any case and the wall clock is added when wall_text() succeeds, so
// wall is read only after it was filled.
void put_boot_time(const ombrix_trace::TraceSession* session, int64_t ns, FILE* out) {
  char wall[48];
  put_fixed(ns, kNsPerSecond, 3, out);
  fputs(" s boot time", out);
  if (wall_text(session, ns, wall, sizeof wall)) fprintf(out, " (%s)", wall);
}

// Both openings leave the sentence unfinished and share the rest. The late form continues the line
// lateAnswer() has begun, hence no indent; the other starts a line of its own inside the call's
// paragraph. The text ends with one newline, and lateAnswer() adds the blank line.
void put_doubt_explain(const ombrix_trace::AnswerDoubt& d, uint32_t id, int64_t answer_ns,
                       const ombrix_trace::TraceSession* session, bool late, FILE* out) {
  if (late) {
    fprintf(out, "no request was waiting for it; nobody got it. It may be call %" PRIu64 "'s answer: ", d.earlier_call);
  } else {
    fprintf(out, "  This answer may be call %" PRIu64 "'s instead: ", d.earlier_call);
  }
  fprintf(out, "since call %" PRIu64 " of request %" PRIu32 " timed out (sent at ", d.timed_out_call, id);
  put_boot_time(session, d.timed_out_request_ns, out);
  fprintf(out, "), an answer of that id may come one request late, and this one came ");
  // The time is measured from the earlier call's request, not from the one that timed out: a
  // request at 1000 ms and an answer at 1250 ms give 250.0 ms.
  put_fixed(answer_ns - d.earlier_request_ns, kNsPerMs, 1, out);
  fprintf(out, " ms after call %" PRIu64 "'s request.\n", d.earlier_call);
}

void put_named_request_explain(uint64_t seq, FILE* out) {
  fprintf(out,
          "it names sequence number %" PRIu64 ", a request that is not open at this point of the trace: sent before "
          "the trace begins, or already returned.\n",
          seq);
}

void ExplainPrinter::when(const ombrix_trace::TraceSession* session, int64_t ns) { put_boot_time(session, ns, out); }

void ExplainPrinter::header(const ombrix_trace::TraceSession& s) {
  // With a single call chosen the session line is left out; that call's paragraph still ends with
  // its own settings and process.
  if (only != 0) return;
  fprintf(out, "capture session (format %" PRIu32 ", library \"", s.version);
  put_escaped(s.library.c_str(), out);
  fprintf(out, "\", process %" PRIu32 ", %s) at offset %" PRIu64 "\n\n", s.pid,
          s.reason == kTraceStartRotation ? "after a rotation" : "from the first connect", s.offset);
}

// Builds one paragraph in a fixed order: request, answer or the reason there is none, reference
// track, giving up, outcome, settings. The page's explainCall follows the same order and wording,
// so a change here needs the same change there. Calls the filter rejects return before seen is
// set, so found() tells whether the chosen call turned up.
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
    // The access points are counted even when the request carries no usable position.
    fprintf(out, ", %d access points", injected.ap_count);
  }
  fprintf(out, ")");
  if (e.has_seq) fprintf(out, " with sequence number %" PRIu64, e.seq);
  if (e.has_thread) fprintf(out, " on thread %" PRIu32, e.thread);
  fprintf(out, " at ");
  when(e.session, e.request_ns);
  fprintf(out, ", card at offset %" PRIu64 ".\n", e.request_offset);

  const char* given_up = given_up_reason(e.given_up);
  // The order of the tests decides the wording when several states hold: an answer comes first,
  // then giving up, then a trace that ends too early, and the time-out is what remains.
  if (e.answered) {
    fputs("  The answer came after ", out);
    put_fixed(e.answer_ns - e.request_ns, kNsPerMs, 1, out);
    fprintf(out, " ms with status %" PRId32 " (%s)", e.status, e.status == 0 ? "success" : "failure");
    FixView fix;
    if (fix_of(e, &fix)) {
      if (fix.position_valid) {
        // An uncertainty flagged invalid is still shown, with a note, so the reader sees what the
        // record held.
        fprintf(out, ": fix %.7f %.7f, uncertainty %.1f m%s", fix.latitude, fix.longitude,
                static_cast<double>(fix.uncertainty), fix.uncertainty_valid ? "" : " (not valid)");
      } else {
        fprintf(out, ": no valid position (latitude valid %d, longitude valid %d)", fix.latitude_valid ? 1 : 0,
                fix.longitude_valid ? 1 : 0);
      }
      if (!fix.timestamp_valid) fprintf(out, ", no timestamp");
    }
    fprintf(out, ".\n");
    // An earlier_call of 0 means there is no doubt about whose answer this is.
    if (e.doubt.earlier_call != 0) put_doubt_explain(e.doubt, e.id, e.answer_ns, e.session, false, out);
  } else if (given_up != nullptr) {
    fputs(kGivenUpNoAnswer, out);
  } else if (e.outcome_missing) {
    fprintf(out, "  No answer, and the trace ends before the request returned.\n");
  } else {
    fprintf(out, "  No answer came within the %.0f ms time-out.\n", static_cast<double>(kTraceRequestTimeoutNs) / kNsPerMs);
  }
  if (e.extra != nullptr) put_reference_explain(e.extra->reference, out);

  if (given_up != nullptr) {
    // Counted after the filter, so the total that end() reports covers the calls printed.
    ++given_up_count;
    put_given_up_explain(given_up, out);
  }
  // Without an outcome but with a sequence number nothing is added here; the first-version
  // sentence is for requests that have neither.
  if (e.has_outcome) {
    fprintf(out, "  The send %s (it returned %" PRId32 ": %s)", result_name(e.result), e.send_rc,
            send_code_meaning(e.send_rc));
    if (e.has_code) {
      // code_cause() may put its words together in this buffer, so it has to live until fprintf
      // has printed them.
      char cause[160];
      fprintf(out, "; ");
      put_escaped(method, out);
      fprintf(out, " returned %" PRId32 " to Java: %s", e.code, code_cause(e, cause, sizeof cause));
    }
    fprintf(out, ".\n");
  } else if (!e.has_seq) {
    fprintf(out, "  A first-version trace does not record what ");
    put_escaped(method, out);
    fprintf(out, " returned.\n");
  }

  const ombrix_trace::TraceSession* s = e.session;
  if (s != nullptr && s->has_header) {
    fputs("  Settings: ", out);
    if (e.id == kMsgBestPosition || e.id == kMsgWwanPosition) {
      put_fix_setting(e, *s, out);
      fputs(", ", out);
    }
    fprintf(out, "cap %" PRIu64 " bytes, process %" PRIu32 ".\n", s->max_bytes, s->pid);
  }
  fputc('\n', out);
}

void ExplainPrinter::lateAnswer(const ombrix_trace::LateAnswer& late) {
  const ombrix_trace::TraceCard& card = *late.card;
  // For a single call, keep the answers that came after its time-out as well as those that are
  // possibly its own. seen stays untouched, so such an answer alone does not make found() true.
  if (only != 0 && late.for_call != only && late.doubt.earlier_call != only) return;
  fprintf(out, "answer %" PRIu32 " with status %" PRId32 " at ", card.id, card.status);
  when(late.session, card.time_ns);
  fprintf(out, ", card at offset %" PRIu64 ": ", card.offset);
  // A sequence number names the request outright and is tested first; the match by call, then the
  // doubt, serve answers without one.
  if (card.has_seq) {
    put_named_request_explain(card.seq, out);
    fputc('\n', out);
  } else if (late.for_call != 0) {
    fprintf(out, "late, after call %" PRIu64 " had timed out; nobody got it.\n\n", late.for_call);
  } else if (late.doubt.earlier_call != 0) {
    put_doubt_explain(late.doubt, card.id, card.time_ns, late.session, true, out);
    fputc('\n', out);
  } else {
    fprintf(out, "no request of the trace was waiting for it; nobody got it.\n\n");
  }
}

void ExplainPrinter::end(uint64_t cards, const char* damage, uint64_t offset, bool torn) {
  // Totals and damage go to err, which keeps out to the paragraphs.
  report_given_up(given_up_count, err);
  report_end(cards, damage, offset, torn, err);
}

}  // namespace trace_tools
