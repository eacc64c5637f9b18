// The per-exchange words of a reference comparison; see reference_match.h.
#include "reference_match.h"

#include "json_export.h"

namespace trace_tools {

// Starts with a comma because it extends a header line already begun. The order of the columns has
// to stay that of the cells in put_reference_csv().
const char kReferenceCsvHeader[] = ",error_m,within_uncertainty,reference";

// These words go unescaped into JSON strings and CSV cells, so they must hold no quote, backslash
// or comma. Some also complete a sentence in put_reference_explain().
const char* reference_result_name(ReferenceResult result) {
  switch (result) {
    case kReferenceCompared: return "compared";
    case kReferenceNotAFix: return "not a fix";
    case kReferenceNoUsableFix: return "no usable fix";
    case kReferenceNoFixTime: return "no fix time";
    case kReferenceBeforeTrack: return "before the track";
    case kReferenceAfterTrack: return "after the track";
    case kReferenceInGap: return "in a gap of the track";
  }
  return "?";
}

// Writes no line end, as the text continues the caller's summary line.
void put_reference_summary(const ReferenceMatch& m, FILE* out) {
  if (m.result == kReferenceNotAFix || m.result == kReferenceNoUsableFix) return;
  if (m.result != kReferenceCompared) {
    fprintf(out, "  no reference: %s", reference_result_name(m.result));
    return;
  }
  fprintf(out, "  error %.1f m", m.error_m);
  if (m.has_uncertainty) fprintf(out, " (%s %.1f m)", m.within ? "within" : "outside", m.uncertainty_m);
}

void put_reference_explain(const ReferenceMatch& m, FILE* out) {
  switch (m.result) {
    case kReferenceNotAFix:
      return;
    case kReferenceNoUsableFix:
      fputs("  Against the reference track: no usable fix to compare.\n", out);
      return;
    case kReferenceNoFixTime:
      fputs("  Against the reference track: not compared, the fix has no valid timestamp.\n", out);
      return;
    case kReferenceCompared:
      fprintf(out, "  Against the reference track: the fix lies %.1f m from the reference position %.7f %.7f at its time",
              m.error_m, m.reference_latitude, m.reference_longitude);
      if (m.has_uncertainty) {
        fprintf(out, ", %s its reported uncertainty of %.1f m.\n", m.within ? "within" : "outside", m.uncertainty_m);
      } else {
        fputs("; it reports no valid uncertainty.\n", out);
      }
      return;
    // Left are the three results about time, whose names fit the sentence: "the fix's time is
    // after the track".
    default:
      fprintf(out, "  Against the reference track: not compared, the fix's time is %s.\n",
              reference_result_name(m.result));
      return;
  }
}

void put_reference_json(const ReferenceMatch& m, FILE* out) {
  fputs(",\"error_m\":", out);
  // The keys are written for every result, with null where there is no value, so each object has
  // the same shape.
  if (m.result == kReferenceCompared) put_json_number(m.error_m, 3, out); else fputs("null", out);
  fputs(",\"within_uncertainty\":", out);
  fputs(m.result == kReferenceCompared && m.has_uncertainty ? (m.within ? "true" : "false") : "null", out);
  fprintf(out, ",\"reference\":\"%s\"", reference_result_name(m.result));
}

void put_reference_csv(const ReferenceMatch& m, FILE* out) {
  if (m.result != kReferenceCompared) {
    // Both value cells stay empty but keep their commas, so the reason lands in the third column:
    // ",,,no fix time".
    fprintf(out, ",,,%s", reference_result_name(m.result));
    return;
  }
  fprintf(out, ",%.3f,", m.error_m);
  // Without an uncertainty the cell stays empty, which keeps "unknown" apart from 0 for "outside".
  if (m.has_uncertainty) fputc(m.within ? '1' : '0', out);
  fprintf(out, ",%s", reference_result_name(m.result));
}

}  // namespace trace_tools
