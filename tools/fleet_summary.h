// postcard_dump --fleet: one JSON line per trace, for the table of a fleet's
// traces that an engine groups by device or build. A trace is one capture
// session: its header card and the cards after it up to the next session's
// header, its rotated files joined (FILE.1 then FILE). Cards before any
// header (a first-version trace) are one trace without identity.
//
// A line says who wrote the trace (its identity, library, pid), when (the
// earliest and latest card times), and how its calls went: calls, answered,
// failed by status (answered with a status other than 0), timed out, sends
// that failed at once, outcomes missing, late answers, dropped cards, and
// the round trip of the answered calls at the 50th, 95th and 99th
// percentiles. A percentile is nearest-rank: the P % round trip is the
// smallest one that P % of the answered calls do not exceed, the value of
// rank ceil(P / 100 * n) among the n sorted ones; each is exactly one
// exchange line's round_trip_ms, so an engine reproduces it digit for digit.
//
// Memory: the round trips of the trace being read, 8 bytes per answered
// call (a 1 GiB file holds at most about 1.3 million calls: 10 MB).
#ifndef OMBRIX_TOOLS_FLEET_SUMMARY_H
#define OMBRIX_TOOLS_FLEET_SUMMARY_H

#include <stdint.h>
#include <stdio.h>

#include <map>
#include <vector>

#include "kept_session.h"
#include "trace_exchange.h"

namespace trace_tools {

class FleetSummary : public ombrix_trace::ExchangeSink {
 public:
  explicit FleetSummary(FILE* out) : out(out) {}
  void card(const ombrix_trace::TraceCard& card) override;
  void header(const ombrix_trace::TraceSession& session) override;
  void exchange(const ombrix_trace::Exchange& e) override;
  void lateAnswer(const ombrix_trace::LateAnswer& late) override;
  // Writes the last trace's line, which names the damage the input ended on.
  void end(uint64_t cards, const char* damage, uint64_t offset, bool torn) override;

 private:
  struct Trace {
    uint64_t cards = 0;
    int64_t first_ns = 0;
    int64_t last_ns = 0;
    uint64_t calls = 0;
    uint64_t answered = 0;
    uint64_t timed_out = 0;
    uint64_t send_failed = 0;
    uint64_t outcome_missing = 0;
    uint64_t late_answers = 0;
    std::map<int32_t, uint64_t> failed_by_status;
    std::vector<int64_t> round_trips_ns;
  };

  void counted(int64_t time_ns);
  void write(const char* damage);
  // The P % round trip of the trace (nearest rank), its round trips sorted.
  void putPercentile(const char* name, uint64_t percent);

  FILE* out;
  Trace trace;
  KeptSession session;  // the trace's header; none before the first
  // A header card's time, taken when the card passes and used once the
  // pairer has closed the session before it.
  int64_t header_ns = 0;
};

}  // namespace trace_tools

#endif  // OMBRIX_TOOLS_FLEET_SUMMARY_H
