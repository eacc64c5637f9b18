// Line-oriented JSON of a trace's exchanges; see json_export.h.
#include "json_export.h"

#include <inttypes.h>
#include <math.h>

#include <utility>

#include "exchange_text.h"
#include "reference_match.h"
#include "trace_format.h"

namespace trace_tools {

namespace {

// Divisor that turns nanosecond differences into milliseconds; with three decimals 12,345,000 ns
// comes out as 12.345.
const int64_t kNsPerMs = 1000000;

}  // namespace

// The text goes to put_json unchecked, so callers whose pointer may be null test it first and
// write null themselves.
void put_json_string(const char* text, FILE* out) {
  fputc('"', out);
  put_json(text, out);
  fputc('"', out);
}

void put_json_wall(const ombrix_trace::TraceSession* session, int64_t ns, FILE* out) {
  char wall[48];
  if (wall_text(session, ns, wall, sizeof wall)) {
    put_json_string(wall, out);
  } else {
    fputs("null", out);
  }
}

// The comma goes before each entry but the first, so no access points gives no output and the
// caller's brackets still form a valid empty array.
void put_json_access_points(const InjectionView& injected, FILE* out) {
  for (int i = 0; i < injected.ap_count; ++i) {
    // Six pairs of hex digits, five separators and the terminator: 12 + 5 + 1.
    char mac[18];
    int32_t rssi = 0;
    uint32_t channel = 0;
    access_point(injected, i, mac, &rssi, &channel);
    fprintf(out, "%s{\"mac\":\"%s\",\"rssi_dbm\":%" PRId32 ",\"channel\":%" PRIu32 "}", i == 0 ? "" : ",", mac, rssi,
            channel);
  }
}

void put_json_number(double value, int decimals, FILE* out) {
  // JSON has no spelling for NaN or infinity; printf would write nan or inf and make the whole
  // line unparsable.
  if (isfinite(value)) {
    fprintf(out, "%.*f", decimals, value);
  } else {
    fputs("null", out);
  }
}

// Leaves the object open and writes no trailing comma. Whatever follows must therefore start with
// its own comma, and the caller ends the line with the closing brace and newline. The type is not
// escaped, so pass plain literals.
void put_json_head(const char* type, const ombrix_trace::TraceId& trace_id, FILE* out) {
  fprintf(out, "{\"type\":\"%s\",\"schema\":%d,\"trace_id\":", type, kJsonSchemaVersion);
  if (!trace_id.present) {
    fputs("null", out);
    return;
  }
  fputc('"', out);
  // Two digits a byte keep the leading zero, 0x0a as 0a, so the id's text has a fixed length.
  for (uint8_t byte : trace_id.bytes) fprintf(out, "%02x", byte);
  fputc('"', out);
}

void put_json_text(const ombrix_trace::OptionalText& text, FILE* out) {
  if (text.present()) put_json_string(text.c_str(), out); else fputs("null", out);
}

void JsonExport::header(const ombrix_trace::TraceSession& s) {
  // Kept because end() is handed no session; with several sessions in a trace the last header's id
  // wins.
  trace_id = s.identity.trace_id;
  FILE* out = streams.header;
  put_json_head("header", s.identity.trace_id, out);
  const ombrix_trace::TraceIdentity& id = s.identity;
  // Pairs a JSON key with the address of its text, so the loop copies no text. The order here is
  // the order of the keys on the line.
  for (const auto& field : {std::make_pair("boot_id", &id.boot_id), std::make_pair("process", &id.process),
                            std::make_pair("label", &id.label), std::make_pair("build", &id.build),
                            std::make_pair("firmware", &id.firmware)}) {
    fprintf(out, ",\"%s\":", field.first);
    put_json_text(*field.second, out);
  }
  fprintf(out, ",\"offset\":%" PRIu64 ",\"version\":%" PRIu32 ",\"library\":", s.offset, s.version);
  put_json_string(s.library.c_str(), out);
  // Any start reason other than kTraceStartRotation is written as first connect.
  fprintf(out, ",\"pid\":%" PRIu32 ",\"fix_setting\":%" PRId32 ",\"max_bytes\":%" PRIu64 ",\"reason\":\"%s\"", s.pid,
          s.fix_setting, s.max_bytes, s.reason == kTraceStartRotation ? "rotation" : "first connect");
  if (s.has_clocks) {
    fprintf(out, ",\"wall_ns\":%" PRId64 ",\"boot_ns\":%" PRId64 "}\n", s.wall_ns, s.boot_ns);
  } else {
    fputs(",\"wall_ns\":null,\"boot_ns\":null}\n", out);
  }
}

// Writes one exchange as one line, in pieces that each begin with a comma. Missing values mostly
// become null so that the keys stay the same from line to line; the exceptions are the tech pair
// inside fix and the reference fields, which are left out altogether.
void JsonExport::exchange(const ombrix_trace::Exchange& e) {
  FILE* out = streams.exchange;
  put_json_head("exchange", e.session->identity.trace_id, out);
  fputs(",\"label\":", out);
  put_json_text(e.session->identity.label, out);
  fprintf(out, ",\"call\":%" PRIu64 ",\"id\":%" PRIu32 ",\"method\":", e.call, e.id);
  put_json_string(method_of(e), out);
  if (e.has_seq) fprintf(out, ",\"seq\":%" PRIu64, e.seq); else fputs(",\"seq\":null", out);
  if (e.has_thread) fprintf(out, ",\"thread\":%" PRIu32, e.thread); else fputs(",\"thread\":null", out);
  fprintf(out, ",\"request_ns\":%" PRId64 ",\"wall_time\":", e.request_ns);
  // The wall time is that of the request, not of the answer.
  put_json_wall(e.session, e.request_ns, out);
  fprintf(out, ",\"request_offset\":%" PRIu64 ",\"answered\":%s", e.request_offset, e.answered ? "true" : "false");
  if (e.answered) {
    fprintf(out, ",\"answer_offset\":%" PRIu64 ",\"round_trip_ms\":", e.answer_offset);
    // A request at 5,000,000,000 ns answered at 5,012,345,000 ns gives 12.345.
    put_fixed(e.answer_ns - e.request_ns, kNsPerMs, 3, out);
    fprintf(out, ",\"status\":%" PRId32, e.status);
  } else {
    fputs(",\"answer_offset\":null,\"round_trip_ms\":null,\"status\":null", out);
  }
  FixView fix;
  // The view is read only when fix_of returns true; otherwise fix is a single null rather than an
  // object of nulls.
  if (fix_of(e, &fix)) {
    fputs(",\"fix\":{\"latitude\":", out);
    // Seven decimals of a degree of latitude are about a centimetre on the ground.
    put_json_number(fix.latitude, 7, out);
    fputs(",\"longitude\":", out);
    put_json_number(fix.longitude, 7, out);
    fputs(",\"uncertainty_m\":", out);
    put_json_number(fix.uncertainty, 1, out);
    // The numbers are written whatever these flags say, so a reader has to look at the flag before
    // using its value.
    fprintf(out,
            ",\"latitude_valid\":%s,\"longitude_valid\":%s,\"uncertainty_valid\":%s,\"position_valid\":%s,"
            "\"timestamp_valid\":%s,\"timestamp_ms\":%" PRIu64,
            fix.latitude_valid ? "true" : "false", fix.longitude_valid ? "true" : "false",
            fix.uncertainty_valid ? "true" : "false", fix.position_valid ? "true" : "false",
            fix.timestamp_valid ? "true" : "false", fix.timestamp_ms);
    if (fix.has_tech) fprintf(out, ",\"tech_valid\":%s,\"tech\":%" PRIu32, fix.tech_valid ? "true" : "false", fix.tech);
    fputs("}", out);
  } else {
    fputs(",\"fix\":null", out);
  }
  InjectionView injected;
  if (injection_of(e, &injected)) {
    fputs(",\"injection\":{\"latitude\":", out);
    put_json_number(injected.latitude, 7, out);
    fputs(",\"longitude\":", out);
    put_json_number(injected.longitude, 7, out);
    fprintf(out, ",\"position_valid\":%s,\"hepe_m\":%" PRIu32 ",\"access_points\":[",
            injected.position_valid ? "true" : "false", injected.hepe);
    put_json_access_points(injected, out);
    fputs("]}", out);
  } else {
    fputs(",\"injection\":null", out);
  }
  fprintf(out, ",\"timed_out\":%s,\"outcome_missing\":%s", e.timed_out ? "true" : "false",
          e.outcome_missing ? "true" : "false");
  if (e.has_outcome) {
    fprintf(out, ",\"result\":\"%s\",\"send_rc\":%" PRId32, exchange_result(e), e.send_rc);
  } else {
    fputs(",\"result\":null,\"send_rc\":null", out);
  }
  // No comma is written for it here, so put_reference_json has to open its fields with their own.
  if (e.extra != nullptr) put_reference_json(e.extra->reference, out);
  if (e.has_code) fprintf(out, ",\"code\":%" PRId32, e.code); else fputs(",\"code\":null", out);
  fputs(",\"given_up\":", out);
  const char* given_up = given_up_reason(e.given_up);
  if (given_up != nullptr) put_json_string(given_up, out); else fputs("null", out);
  // The 0 for an unanswered exchange goes unused as long as its doubt names no earlier call, since
  // put_json_doubt then returns before it looks at the time.
  put_json_doubt(e.doubt, e.answered ? e.answer_ns : 0, out);
  fputs("}\n", out);
}

void put_json_doubt(const ombrix_trace::AnswerDoubt& d, int64_t answer_ns, FILE* out) {
  // Call number 0 stands for no doubt, and all three keys become null together.
  if (d.earlier_call == 0) {
    fputs(",\"maybe_answer_of\":null,\"maybe_round_trip_ms\":null,\"after_timeout_of\":null", out);
    return;
  }
  fprintf(out, ",\"maybe_answer_of\":%" PRIu64 ",\"maybe_round_trip_ms\":", d.earlier_call);
  // Measured from the earlier call's request, not from that of the call the answer was matched to.
  // If the earlier request went out at 1,000 ms, the later one at 5,900 ms and the answer came at
  // 6,200 ms, this is 5200.000 while the exchange's own round trip is 300.000.
  put_fixed(answer_ns - d.earlier_request_ns, kNsPerMs, 3, out);
  fprintf(out, ",\"after_timeout_of\":%" PRIu64, d.timed_out_call);
}

// There is no exchange to take times from, so the time, offset and status are the card's own, and
// the doubt's round trip is measured to the card's time.
void JsonExport::lateAnswer(const ombrix_trace::LateAnswer& late) {
  const ombrix_trace::TraceCard& c = *late.card;
  FILE* out = streams.late_answer;
  put_json_head("late_answer", late.session->identity.trace_id, out);
  fprintf(out, ",\"id\":%" PRIu32 ",\"time_ns\":%" PRId64 ",\"wall_time\":", c.id, c.time_ns);
  put_json_wall(late.session, c.time_ns, out);
  fprintf(out, ",\"offset\":%" PRIu64 ",\"status\":%" PRId32, c.offset, c.status);
  // A for_call of 0 means that no call is known, and is written as null rather than as a call
  // number.
  if (late.for_call != 0) fprintf(out, ",\"after_call\":%" PRIu64, late.for_call);
  else fputs(",\"after_call\":null", out);
  if (c.has_seq) fprintf(out, ",\"seq\":%" PRIu64, c.seq); else fputs(",\"seq\":null", out);
  put_json_doubt(late.doubt, c.time_ns, out);
  fputs("}\n", out);
}

void JsonExport::callback(const ombrix_trace::TraceCard& c, const ombrix_trace::TraceSession& session) {
  // Every kind but kTraceEvent is treated as an error. This choice of stream and the branch below
  // must agree, or a split export would mix two line shapes in one file.
  FILE* out = c.kind == kTraceEvent ? streams.event : streams.error;
  if (c.kind == kTraceEvent) {
    put_json_head("event", session.identity.trace_id, out);
    fprintf(out, ",\"id\":%" PRIu32, c.id);
  } else {
    put_json_head("error", session.identity.trace_id, out);
    fprintf(out, ",\"error\":%" PRId32, c.error);
  }
  fprintf(out, ",\"time_ns\":%" PRId64 ",\"wall_time\":", c.time_ns);
  put_json_wall(&session, c.time_ns, out);
  fprintf(out, ",\"offset\":%" PRIu64 "}\n", c.offset);
}

void JsonExport::end(uint64_t cards, const char* damage, uint64_t offset, bool torn) {
  FILE* out = streams.end;
  put_json_head("end", trace_id, out);
  fprintf(out, ",\"cards\":%" PRIu64 ",\"damage\":", cards);
  if (damage != nullptr) {
    put_json_string(damage, out);
    fprintf(out, ",\"offset\":%" PRIu64 ",\"torn\":%s}\n", offset, torn ? "true" : "false");
  } else {
    // Without damage the offset argument is dropped and torn is false whatever was passed.
    fputs("null,\"offset\":null,\"torn\":false}\n", out);
  }
}

}  // namespace trace_tools
