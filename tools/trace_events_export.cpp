// The Trace Event JSON of a trace; see trace_events_export.h.
#include "trace_events_export.h"

#include <inttypes.h>

#include "exchange_text.h"
#include "json_export.h"
#include "summary_printer.h"
#include "trace_format.h"
#include "trace_pairing.h"

namespace trace_tools {

namespace {

// Streams the trace to out as a single JSON object: the constructor opens the traceEvents array,
// the sink calls append events to it, and end() closes it and adds the clock, card count and
// damage. Each event starts in open(), which uses first_event to place the commas and leaves the
// object unclosed for its caller to finish. Processes and threads get their names in metadata
// events when first seen, with two sets remembering which are done. end() has to come last, once,
// or the JSON is not complete.
const double kNsPerMs = 1e6;

// A boot-clock instant in nanoseconds as the format's microseconds, exactly:
// whole microseconds, then the nanoseconds as three decimals.
void put_us(int64_t ns, FILE* out) {
  // Negating after the cast to unsigned also works for INT64_MIN, where -ns would overflow. For
  // -1234567 the magnitude is 1234567, printed as -1234.567; the padding to three digits makes
  // 1005 come out as 1.005 and not 1.5.
  const uint64_t magnitude = ns < 0 ? 0 - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
  fprintf(out, "%s%" PRIu64 ".%03u", ns < 0 ? "-" : "", magnitude / 1000, static_cast<unsigned>(magnitude % 1000));
}

// later - earlier, or 0 where a crafted trace puts it below 0 or past int64.
int64_t span_ns(int64_t earlier, int64_t later) {
  int64_t span = 0;
  if (__builtin_sub_overflow(later, earlier, &span) || span < 0) return 0;
  return span;
}

// later - earlier in milliseconds, whatever the two times are.
double difference_ms(int64_t earlier, int64_t later) {
  int64_t difference = 0;
  if (__builtin_sub_overflow(later, earlier, &difference)) {
    // Two int64 times can lie further apart than int64 holds; doubles cover that range and lose
    // only the lowest digits.
    return (static_cast<double>(later) - static_cast<double>(earlier)) / kNsPerMs;
  }
  return static_cast<double>(difference) / kNsPerMs;
}

void put_string(const char* text, FILE* out) {
  fputc('"', out);
  put_json(text, out);
  fputc('"', out);
}

// Events seen without a header go to process 0, so they still get a track.
uint32_t pid_of(const ombrix_trace::TraceSession* session) { return session != nullptr && session->has_header ? session->pid : 0; }

}  // namespace

TraceEventsExport::TraceEventsExport(FILE* out, FILE* err) : out(out), err(err) { fputs("{\"traceEvents\":[\n", out); }

void TraceEventsExport::open(const char* phase, uint32_t pid, uint32_t tid, int64_t ts_ns) {
  fprintf(out, "%s{\"ph\":\"%s\",\"pid\":%" PRIu32 ",\"tid\":%" PRIu32 ",\"ts\":", first_event ? "" : ",\n", phase, pid,
          tid);
  put_us(ts_ns, out);
  first_event = false;
}

void TraceEventsExport::nameThread(uint32_t pid, uint32_t tid, const char* role) {
  // The pid fills the upper 32 bits and the tid the lower, so equal tids of two processes stay
  // apart: pid 1 with tid 2 gives 4294967298.
  const uint64_t key = static_cast<uint64_t>(pid) << 32 | tid;
  // The size is tested before the insert, so a full set stops growing. The first role given to a
  // thread stays, because a later call finds the key present and returns.
  if (named_threads.size() >= kMaxNamedTracks || !named_threads.insert(key).second) return;
  open("M", pid, tid, 0);
  fprintf(out, ",\"name\":\"thread_name\",\"args\":{\"name\":\"%s %" PRIu32 "\"}}", role, tid);
}

void TraceEventsExport::header(const ombrix_trace::TraceSession& s) {
  // A later header with the same pid writes nothing, so the library shown for a process is that of
  // its first header.
  if (named_processes.size() >= kMaxNamedTracks || !named_processes.insert(s.pid).second) return;
  open("M", s.pid, 0, 0);
  fprintf(out, ",\"name\":\"process_name\",\"args\":{\"name\":\"ombrix_kel_adaptor, process %" PRIu32 ", library ",
          s.pid);
  put_json(s.library.c_str(), out);
  fputs("\"}}", out);
}

void TraceEventsExport::exchange(const ombrix_trace::Exchange& e) {
  const uint32_t pid = pid_of(e.session);
  const uint32_t tid = e.has_thread ? e.thread : 0;
  nameThread(pid, tid, "caller thread");
  const bool in_time = e.answered && !e.timed_out;
  // A flow never runs backwards: an answer card whose time lies before its
  // request's (only a crafted trace has one) gets no arrow.
  const bool flow = e.answered && e.answer_ns >= e.request_ns;
  open("X", pid, tid, e.request_ns);
  fputs(",\"dur\":", out);
  // An answer in time gives the event its real length. A call that timed out or has no answer gets
  // the whole time-out as its length, even when an answer came afterwards.
  put_us(in_time ? span_ns(e.request_ns, e.answer_ns) : kTraceRequestTimeoutNs, out);
  fputs(",\"name\":\"", out);
  put_json(method_of(e), out);
  fprintf(out, " %" PRIu32 "\",\"cat\":\"call\"", e.id);
  // The count is raised before use, so flow ids start at 1, and the answer event below reuses the
  // same value to join the two ends. No other flow may be started in between.
  if (flow) fprintf(out, ",\"bind_id\":%" PRIu64 ",\"flow_out\":true", ++flows);
  fprintf(out, ",\"args\":{\"call\":%" PRIu64 ",\"id\":%" PRIu32 ",\"method\":", e.call, e.id);
  put_string(method_of(e), out);
  if (e.has_seq) fprintf(out, ",\"seq\":%" PRIu64, e.seq);
  fprintf(out, ",\"answered\":%s,\"timed_out\":%s,\"result\":", e.answered ? "true" : "false",
          e.timed_out ? "true" : "false");
  const char* result = exchange_result(e);
  if (result != nullptr) put_string(result, out); else fputs("null", out);
  fputs(",\"round_trip_ms\":", out);
  if (e.answered) {
    // This keeps the sign, unlike the event's length: an answer timed 2000000 ns before its
    // request has a length of 0 but a round trip of -2 ms.
    put_json_number(difference_ms(e.request_ns, e.answer_ns), 3, out);
    fprintf(out, ",\"status\":%" PRId32, e.status);
  } else {
    // round_trip_ms and status are written for unanswered calls too, as null, while seq, send_rc
    // and given_up are left out when there is nothing to say.
    fputs("null,\"status\":null", out);
  }
  if (e.has_outcome) fprintf(out, ",\"send_rc\":%" PRId32, e.send_rc);
  // An answer that may be an earlier call's says so, as in --json.
  if (e.answered && e.doubt.earlier_call != 0) put_json_doubt(e.doubt, e.answer_ns, out);
  const char* given_up = given_up_reason(e.given_up);
  if (given_up != nullptr) {
    fputs(",\"given_up\":", out);
    put_string(given_up, out);
  }
  if (e.has_code) fprintf(out, ",\"code\":%" PRId32 "}}", e.code); else fputs(",\"code\":null}}", out);

  if (e.answered) {
    const uint32_t answer_tid = e.has_answer_thread ? e.answer_thread : 0;
    // When neither thread was recorded both ids are 0, so the answer shares the caller's track and
    // must use the same role.
    nameThread(pid, answer_tid, answer_tid == tid ? "caller thread" : "modem callback thread");
    open("X", pid, answer_tid, e.answer_ns);
    fprintf(out, ",\"dur\":0,\"name\":\"answer %" PRIu32 "\",\"cat\":\"answer\"", e.id);
    if (flow) fprintf(out, ",\"bind_id\":%" PRIu64 ",\"flow_in\":true", flows);
    fprintf(out, ",\"args\":{\"call\":%" PRIu64 ",\"status\":%" PRId32 "}}", e.call, e.status);
  }
  if (e.timed_out) {
    int64_t at = e.request_ns;
    // A request time close to the top of int64 puts the mark at INT64_MAX instead of overflowing.
    if (__builtin_add_overflow(e.request_ns, kTraceRequestTimeoutNs, &at)) at = INT64_MAX;
    open("i", pid, tid, at);
    fprintf(out, ",\"s\":\"t\",\"name\":\"time-out\",\"cat\":\"time-out\",\"args\":{\"call\":%" PRIu64
            ",\"id\":%" PRIu32 "}}", e.call, e.id);
  }
}

void TraceEventsExport::instant(const char* name, const ombrix_trace::TraceSession* session, bool has_thread, uint32_t thread,
                                int64_t ns) {
  const uint32_t pid = pid_of(session);
  const uint32_t tid = has_thread ? thread : 0;
  nameThread(pid, tid, "modem callback thread");
  open("i", pid, tid, ns);
  // The name string is left open on purpose: each caller appends a space, the number and the
  // closing quote, then its own category and arguments.
  fprintf(out, ",\"s\":\"t\",\"name\":\"%s", name);
}

void TraceEventsExport::lateAnswer(const ombrix_trace::LateAnswer& late) {
  const ombrix_trace::TraceCard& c = *late.card;
  instant("late answer", late.session, c.has_thread, c.thread, c.time_ns);
  fprintf(out, " %" PRIu32 "\",\"cat\":\"late answer\",\"args\":{\"id\":%" PRIu32 ",\"status\":%" PRId32, c.id, c.id,
          c.status);
  if (c.has_seq) fprintf(out, ",\"seq\":%" PRIu64, c.seq);
  if (late.doubt.earlier_call != 0) put_json_doubt(late.doubt, c.time_ns, out);
  if (late.for_call != 0) fprintf(out, ",\"after_call\":%" PRIu64 "}}", late.for_call);
  else fputs(",\"after_call\":null}}", out);
}

void TraceEventsExport::callback(const ombrix_trace::TraceCard& c, const ombrix_trace::TraceSession& session) {
  if (c.kind == kTraceEvent) {
    instant("event", &session, c.has_thread, c.thread, c.time_ns);
    fprintf(out, " %" PRIu32 "\",\"cat\":\"callback\",\"args\":{\"id\":%" PRIu32 "}}", c.id, c.id);
  } else {
    instant("error", &session, c.has_thread, c.thread, c.time_ns);
    fprintf(out, " %" PRId32 "\",\"cat\":\"callback\",\"args\":{\"error\":%" PRId32 "}}", c.error, c.error);
  }
}

void TraceEventsExport::end(uint64_t cards, const char* damage, uint64_t offset, bool torn) {
  fprintf(out, "\n],\"displayTimeUnit\":\"ms\",\"otherData\":{\"clock\":\"boot time\",\"cards\":%" PRIu64
          ",\"damage\":", cards);
  // damage_offset is present only together with a damage text; a trace that ended cleanly has
  // damage null and no offset.
  if (damage != nullptr) {
    put_string(damage, out);
    fprintf(out, ",\"damage_offset\":%" PRIu64 "}}\n", offset);
  } else {
    fputs("null}}\n", out);
  }
  report_end(cards, damage, offset, torn, err);
}

}  // namespace trace_tools
