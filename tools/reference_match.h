// How one exchange's fix compares with a reference track (postcard_dump
// --reference): the horizontal error at the fix's time and whether it lies
// within the uncertainty the fix reported, or why it was not compared. The
// output modes print it; reference_sink.h makes it.
#ifndef OMBRIX_TOOLS_REFERENCE_MATCH_H
#define OMBRIX_TOOLS_REFERENCE_MATCH_H

#include <stdint.h>
#include <stdio.h>

namespace trace_tools {

// The page of --html writes these numbers and its script reads them
// (page_data.h, html_page_script.cpp).
enum ReferenceResult {
  kReferenceCompared = 0,
  kReferenceNotAFix = 1,      // not a fix request (57, 71)
  kReferenceNoUsableFix = 2,  // no answer, a non-zero status, or no valid position
  kReferenceNoFixTime = 3,    // a usable fix without a valid timestamp
  kReferenceBeforeTrack = 4,  // the fix's time is before the track's first point
  kReferenceAfterTrack = 5,   // ... after its last point
  kReferenceInGap = 6         // ... between two of its segments
};

struct ReferenceMatch {
  ReferenceResult result = kReferenceNotAFix;
  int64_t fix_time_ms = 0;  // Unix time; from kReferenceBeforeTrack on
  // Compared only:
  double reference_latitude = 0;
  double reference_longitude = 0;
  double error_m = 0;
  bool has_uncertainty = false;  // the fix flags its uncertainty valid, and it is finite
  double uncertainty_m = 0;
  bool within = false;  // error_m <= uncertainty_m
};

// "compared", "not a fix", "no usable fix", "no fix time", "before the
// track", "after the track", "in a gap of the track".
const char* reference_result_name(ReferenceResult result);

// The match in each output mode's words: nothing for a request that is no
// fix, or for no usable fix where the mode says so already.
//   --summary: "  error 4.1 m (within 25.0 m)", "  no reference: after the track"
void put_reference_summary(const ReferenceMatch& m, FILE* out);
//   --explain: a sentence on a line of its own.
void put_reference_explain(const ReferenceMatch& m, FILE* out);
//   --json: ,"error_m":4.123,"within_uncertainty":true,"reference":"compared"
void put_reference_json(const ReferenceMatch& m, FILE* out);
//   --csv: the cells error_m and within_uncertainty, each after a comma.
void put_reference_csv(const ReferenceMatch& m, FILE* out);
extern const char kReferenceCsvHeader[];  // ",error_m,within_uncertainty"

}  // namespace trace_tools

namespace ombrix_trace {

// What the field tools add to an exchange on its way to the output mode.
struct ExchangeExtra {
  trace_tools::ReferenceMatch reference;
};

}  // namespace ombrix_trace

#endif  // OMBRIX_TOOLS_REFERENCE_MATCH_H
