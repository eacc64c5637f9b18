// postcard_dump --reference TRACK: compares each fix of a trace with a
// reference track as the trace streams past, hands every exchange on to the
// mode's own sink with its ReferenceMatch, and at the end writes the drive
// test's report: error percentiles, the share of fixes within their
// reported uncertainty next to the share an honest 68 % radius gives, the
// largest errors by call, and availability.
//
// A fix is usable when its request (103 or 131) was answered with status 0
// and both coordinates are flagged valid, finite and on the globe; it is
// compared when it also has a valid timestamp that lies within a segment of
// the track. A fix outside the track's time span or in a gap between its
// segments is counted apart, never matched with the nearest point.
// Availability is the share of fix requests that got a usable fix.
// Percentiles are nearest-rank: the P % error is the smallest error that at
// least P % of the compared fixes do not exceed. The report keeps one error
// and one call number per compared fix.
#ifndef OMBRIX_TOOLS_REFERENCE_SINK_H
#define OMBRIX_TOOLS_REFERENCE_SINK_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "trace_exchange.h"
#include "reference_match.h"
#include "reference_track.h"

namespace trace_tools {

// What the end of the trace writes besides the mode's own output.
enum ReferenceReport { kReportText, kReportJson, kReportNone };

class ReferenceSink : public ombrix_trace::ExchangeSink {
 public:
  // track and inner must outlive the sink; name stands for the track's file.
  ReferenceSink(const ombrix_track::ReferenceTrack& track, const char* name, ombrix_trace::ExchangeSink* inner, FILE* out,
                ReferenceReport report);
  void first(int64_t time_ns) override { inner->first(time_ns); }
  void card(const ombrix_trace::TraceCard& card) override { inner->card(card); }
  void header(const ombrix_trace::TraceSession& session) override {
    trace_id = session.identity.trace_id;
    inner->header(session);
  }
  void exchange(const ombrix_trace::Exchange& e) override;
  void lateAnswer(const ombrix_trace::LateAnswer& late) override { inner->lateAnswer(late); }
  void callback(const ombrix_trace::TraceCard& card, const ombrix_trace::TraceSession& session) override { inner->callback(card, session); }
  void end(uint64_t cards, const char* damage, uint64_t offset, bool torn) override;

  // The error of the compared fixes at percent (nearest rank); NaN when none.
  double percentile(double percent);
  uint64_t fixCalls() const { return fix_calls; }
  uint64_t usable() const { return usable_fixes; }
  uint64_t compared() const { return errors.size(); }
  uint64_t withUncertainty() const { return with_uncertainty; }
  uint64_t within() const { return within_uncertainty; }
  uint64_t outsideTrack() const { return before_track + after_track + in_gap; }

  // The report's text, as the text modes end with it; for the page.
  std::string reportText();
  const ombrix_track::ReferenceTrack& referenceTrack() const { return track; }

 private:
  ReferenceMatch match(const ombrix_trace::Exchange& e) const;
  void sortErrors();
  std::vector<std::pair<double, uint64_t>> largestErrors() const;
  void writeText(FILE* to);
  void writeJson();

  const ombrix_track::ReferenceTrack& track;
  std::string track_name;
  ombrix_trace::ExchangeSink* inner;
  FILE* out;
  ReferenceReport report;

  uint64_t fix_calls = 0;
  uint64_t usable_fixes = 0;
  uint64_t no_fix_time = 0;
  uint64_t before_track = 0;
  uint64_t after_track = 0;
  uint64_t in_gap = 0;
  uint64_t with_uncertainty = 0;
  uint64_t within_uncertainty = 0;
  std::vector<std::pair<double, uint64_t>> errors;  // error, call; sorted at the end
  bool sorted = false;
  ombrix_trace::TraceId trace_id;  // the last session's, for the JSON line
};

// The sink of postcard_dump --reference without another mode: nothing but
// the report, and the trace's damage on err.
class ReportOnlySink : public ombrix_trace::ExchangeSink {
 public:
  explicit ReportOnlySink(FILE* err) : err(err) {}
  void exchange(const ombrix_trace::Exchange&) override {}
  void end(uint64_t cards, const char* damage, uint64_t offset, bool torn) override;

 private:
  FILE* err;
};

}  // namespace trace_tools

#endif  // OMBRIX_TOOLS_REFERENCE_SINK_H
