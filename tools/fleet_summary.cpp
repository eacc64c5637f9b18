// One JSON line per trace; see fleet_summary.h.
#include "fleet_summary.h"

#include <inttypes.h>

#include <algorithm>

#include "json_export.h"
#include "trace_format.h"

namespace trace_tools {

namespace {

const double kNsPerMs = 1e6;

// Capture writes no card for cards it had to drop yet; the count stays 0
// until the format has such a kind.
const uint64_t kDroppedCards = 0;

}  // namespace

// The extremes are kept rather than the first and last card seen: times 5, 3, 9 give 3 and 9. A
// count of 0 marks them as unset, so the increment has to come last.
void FleetSummary::counted(int64_t time_ns) {
  if (trace.cards == 0 || time_ns < trace.first_ns) trace.first_ns = time_ns;
  if (trace.cards == 0 || time_ns > trace.last_ns) trace.last_ns = time_ns;
  ++trace.cards;
}

void FleetSummary::card(const ombrix_trace::TraceCard& c) {
  // A header may begin the next trace, which header() decides once the
  // exchanges of the one before are closed.
  if (c.kind == kTraceHeader) {
    header_ns = c.time_ns;
  } else {
    counted(c.time_ns);
  }
}

void FleetSummary::header(const ombrix_trace::TraceSession& next) {
  // A header that continues the session, as after a rotation, counts as one more card of the same
  // trace, and the identity kept from the first header stays.
  if (trace.cards > 0 && ombrix_trace::continues_session(session.session(), next)) {
    counted(header_ns);
    return;
  }
  // No damage is named, because the input went on past this trace. The order matters from here:
  // write the old trace, clear it, keep the new header, then count its card so that its time
  // starts the new range.
  if (trace.cards > 0) write(nullptr);
  trace = Trace();
  session.keep(next);
  counted(header_ns);
}

// The counters are independent and one exchange can raise several. An answer with a failure status
// is still answered, and its round trip enters the percentiles.
void FleetSummary::exchange(const ombrix_trace::Exchange& e) {
  ++trace.calls;
  if (e.answered) {
    ++trace.answered;
    trace.round_trips_ns.push_back(e.answer_ns - e.request_ns);
    if (e.status != 0) ++trace.failed_by_status[e.status];
  }
  if (e.timed_out) ++trace.timed_out;
  if (e.has_outcome && e.result == kTraceResultFailed) ++trace.send_failed;
  if (e.outcome_missing) ++trace.outcome_missing;
}

void FleetSummary::lateAnswer(const ombrix_trace::LateAnswer&) { ++trace.late_answers; }

void FleetSummary::end(uint64_t, const char* damage, uint64_t, bool) {
  // An input without cards gets no line.
  if (trace.cards > 0) write(damage);
}

void FleetSummary::putPercentile(const char* name, uint64_t percent) {
  fprintf(out, ",\"%s\":", name);
  const std::vector<int64_t>& sorted = trace.round_trips_ns;
  if (sorted.empty()) {
    fputs("null", out);
    return;
  }
  // ceil(percent * n / 100), in integers: no rounding decides the rank.
  const uint64_t n = sorted.size();
  // Adding 99 before dividing rounds up: for 20 round trips the 95th percentile is (1900 + 99) /
  // 100 = 19, the element at index 18. One round trip gives rank 1 for 50, 95 and 99, so rank - 1
  // stays in range.
  const uint64_t rank = (percent * n + 99) / 100;
  fprintf(out, "%.3f", static_cast<double>(sorted[rank - 1]) / kNsPerMs);
}

void FleetSummary::write(const char* damage) {
  const ombrix_trace::TraceSession& s = session.session();
  const ombrix_trace::TraceIdentity& id = s.identity;
  put_json_head("trace", id.trace_id, out);
  // The pairs hold pointers into the kept session, so its strings are not copied into the list.
  for (const auto& field : {std::make_pair("label", &id.label), std::make_pair("boot_id", &id.boot_id),
                            std::make_pair("process", &id.process), std::make_pair("build", &id.build),
                            std::make_pair("firmware", &id.firmware)}) {
    fprintf(out, ",\"%s\":", field.first);
    put_json_text(*field.second, out);
  }
  fprintf(out, ",\"version\":%" PRIu32 ",\"library\":", s.version);
  // Without a header the library and pid are unknown and written as null, so their keys are
  // present in the line either way.
  if (s.has_header) put_json_string(s.library.c_str(), out); else fputs("null", out);
  if (s.has_header) fprintf(out, ",\"pid\":%" PRIu32, s.pid); else fputs(",\"pid\":null", out);
  fprintf(out, ",\"cards\":%" PRIu64 ",\"first_ns\":%" PRId64 ",\"last_ns\":%" PRId64 ",\"first_wall_time\":",
          trace.cards, trace.first_ns, trace.last_ns);
  put_json_wall(&s, trace.first_ns, out);
  fputs(",\"last_wall_time\":", out);
  put_json_wall(&s, trace.last_ns, out);
  fprintf(out, ",\"calls\":%" PRIu64 ",\"answered\":%" PRIu64 ",\"failed_by_status\":[", trace.calls, trace.answered);
  bool first = true;
  // The map iterates by ascending status, so equal counts give equal text whatever order the
  // answers came in.
  for (const auto& failed : trace.failed_by_status) {
    fprintf(out, "%s{\"status\":%" PRId32 ",\"count\":%" PRIu64 "}", first ? "" : ",", failed.first, failed.second);
    first = false;
  }
  fprintf(out,
          "],\"timed_out\":%" PRIu64 ",\"send_failed\":%" PRIu64 ",\"outcome_missing\":%" PRIu64
          ",\"late_answers\":%" PRIu64 ",\"dropped_cards\":%" PRIu64,
          trace.timed_out, trace.send_failed, trace.outcome_missing, trace.late_answers, kDroppedCards);
  // putPercentile() indexes by rank and needs ascending order. Sorting in place is fine here
  // because the counters no longer need the order of arrival.
  std::sort(trace.round_trips_ns.begin(), trace.round_trips_ns.end());
  putPercentile("round_trip_p50_ms", 50);
  putPercentile("round_trip_p95_ms", 95);
  putPercentile("round_trip_p99_ms", 99);
  fputs(",\"damage\":", out);
  if (damage != nullptr) put_json_string(damage, out); else fputs("null", out);
  fputs("}\n", out);
}

}  // namespace trace_tools
