// The spreadsheet rows of a trace; see csv_export.h.
#include "csv_export.h"

#include <ctype.h>
#include <inttypes.h>
#include <math.h>

#include "exchange_text.h"
#include "reference_match.h"

namespace trace_tools {

namespace {
const double kNsPerMs = 1e6;
}  // namespace

CsvExport::CsvExport(FILE* out, bool with_reference) : out(out) {
  fputs("call,seq,thread,id,method,request_ns,wall_time,answered,round_trip_ms,status,latitude,longitude,"
        "uncertainty_m,position_valid,timed_out,result,code",
        out);
  fprintf(out, "%s\n", with_reference ? kReferenceCsvHeader : "");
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
  if (e.answered) fprintf(out, "%.3f,%" PRId32, static_cast<double>(e.answer_ns - e.request_ns) / kNsPerMs, e.status);
  else fputc(',', out);
  FixView fix;
  if (fix_of(e, &fix) && fix.position_valid) {
    fprintf(out, ",%.7f,%.7f,", fix.latitude, fix.longitude);
    if (isfinite(fix.uncertainty)) fprintf(out, "%.1f", static_cast<double>(fix.uncertainty));
    fputs(",1", out);
  } else {
    fputs(",,,,0", out);
  }
  fprintf(out, ",%d,%s,", e.timed_out ? 1 : 0, e.has_outcome ? result_name(e.result) : "");
  if (e.has_code) fprintf(out, "%" PRId32, e.code);
  if (e.extra != nullptr) put_reference_csv(e.extra->reference, out);
  fputc('\n', out);
}

}  // namespace trace_tools
