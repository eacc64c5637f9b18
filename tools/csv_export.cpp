// The spreadsheet rows of a trace; see csv_export.h.
#include "csv_export.h"

#include <ctype.h>
#include <inttypes.h>
#include <math.h>

#include "exchange_text.h"
#include "reference_match.h"

namespace trace_tools {

namespace {

const int64_t kNsPerMs = 1000000;

void put_flag(bool value, FILE* out) { fputs(value ? ",1" : ",0", out); }

// A text cell from the trace, after its comma: printable ASCII as it is but
// for the bytes that could end the cell or be taken for an escape (, " \),
// which, like every other byte, are written as \xNN.
void put_text(const char* text, FILE* out) {
  fputc(',', out);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    if (*p >= 0x20 && *p <= 0x7e && *p != ',' && *p != '"' && *p != '\\') fputc(*p, out); else fprintf(out, "\\x%02x", *p);
  }
}

// A double cell: empty when it is not finite.
void put_number(double value, int decimals, FILE* out) {
  fputc(',', out);
  if (isfinite(value)) fprintf(out, "%.*f", decimals, value);
}

}  // namespace

CsvExport::CsvExport(FILE* out, bool with_reference) : out(out) {
  // The first columns are those of the first version of this table, in
  // their order, for the scripts that read them by place; after them come
  // the rest of the scalars of --json's exchange line, each added column
  // after those before it (the reference's, then the session's identity).
  fputs("call,seq,thread,id,method,request_ns,wall_time,answered,round_trip_ms,status,latitude,longitude,"
        "uncertainty_m,position_valid,timed_out,result,code,"
        "pid,request_offset,answer_offset,outcome_missing,send_rc,latitude_valid,longitude_valid,uncertainty_valid,"
        "timestamp_valid,timestamp_ms,tech_valid,tech,injection_latitude,injection_longitude,injection_position_valid,"
        "hepe_m,access_point_count,given_up,maybe_answer_of,maybe_round_trip_ms,after_timeout_of",
        out);
  fprintf(out, "%s,trace_id,label\n", with_reference ? kReferenceCsvHeader : "");
}

void CsvExport::exchange(const ombrix_trace::Exchange& e) {
  char wall[48];
  fprintf(out, "%" PRIu64 ",", e.call);
  if (e.has_seq) fprintf(out, "%" PRIu64, e.seq);
  fputc(',', out);
  if (e.has_thread) fprintf(out, "%" PRIu32, e.thread);
  // The method is the only text from the file: every byte that could end the
  // cell or the row is written as \xNN.
  fprintf(out, ",%" PRIu32 ",", e.id);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(method_of(e)); *p != 0; ++p) {
    if (isalnum(*p) || *p == '_') fputc(*p, out); else fprintf(out, "\\x%02x", *p);
  }
  fprintf(out, ",%" PRId64 ",%s,%d,", e.request_ns, wall_text(e.session, e.request_ns, wall, sizeof wall) ? wall : "",
          e.answered ? 1 : 0);
  if (e.answered) {
    put_fixed(e.answer_ns - e.request_ns, kNsPerMs, 3, out);
    fprintf(out, ",%" PRId32, e.status);
  } else {
    fputc(',', out);
  }
  FixView fix;
  const bool has_fix = fix_of(e, &fix);
  if (has_fix && fix.position_valid) {
    fprintf(out, ",%.7f,%.7f,", fix.latitude, fix.longitude);
    if (isfinite(fix.uncertainty)) fprintf(out, "%.1f", static_cast<double>(fix.uncertainty));
    fputs(",1", out);
  } else {
    fputs(",,,,0", out);
  }
  const char* result = exchange_result(e);
  fprintf(out, ",%d,%s,", e.timed_out ? 1 : 0, result != nullptr ? result : "");
  if (e.has_code) fprintf(out, "%" PRId32, e.code);

  fputc(',', out);
  if (e.session != nullptr && e.session->has_header) fprintf(out, "%" PRIu32, e.session->pid);
  fprintf(out, ",%" PRIu64 ",", e.request_offset);
  if (e.answered) fprintf(out, "%" PRIu64, e.answer_offset);
  put_flag(e.outcome_missing, out);
  fputc(',', out);
  if (e.has_outcome) fprintf(out, "%" PRId32, e.send_rc);
  if (has_fix) {
    put_flag(fix.latitude_valid, out);
    put_flag(fix.longitude_valid, out);
    put_flag(fix.uncertainty_valid, out);
    put_flag(fix.timestamp_valid, out);
    fprintf(out, ",%" PRIu64, fix.timestamp_ms);
    if (fix.has_tech) fprintf(out, ",%d,%" PRIu32, fix.tech_valid ? 1 : 0, fix.tech); else fputs(",,", out);
  } else {
    fputs(",,,,,,,", out);
  }
  InjectionView injected;
  if (injection_of(e, &injected)) {
    put_number(injected.latitude, 7, out);
    put_number(injected.longitude, 7, out);
    put_flag(injected.position_valid, out);
    fprintf(out, ",%" PRIu32 ",%d", injected.hepe, injected.ap_count);
  } else {
    fputs(",,,,,", out);
  }
  const char* given_up = given_up_reason(e.given_up);
  fprintf(out, ",%s,", given_up != nullptr ? given_up : "");
  if (e.doubt.earlier_call != 0) {
    fprintf(out, "%" PRIu64 ",", e.doubt.earlier_call);
    put_fixed(e.answer_ns - e.doubt.earlier_request_ns, kNsPerMs, 3, out);
    fprintf(out, ",%" PRIu64, e.doubt.timed_out_call);
  } else {
    fputs(",,", out);
  }
  if (e.extra != nullptr) put_reference_csv(e.extra->reference, out);
  const ombrix_trace::TraceIdentity* identity = e.session != nullptr ? &e.session->identity : nullptr;
  fputc(',', out);
  if (identity != nullptr && identity->trace_id.present) {
    for (uint8_t byte : identity->trace_id.bytes) fprintf(out, "%02x", byte);
  }
  if (identity != nullptr && identity->label.present()) put_text(identity->label.c_str(), out); else fputc(',', out);
  fputc('\n', out);
}

}  // namespace trace_tools
