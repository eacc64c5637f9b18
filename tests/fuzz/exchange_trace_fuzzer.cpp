// The readers of a captured exchange: arbitrary bytes as a trace, through
// the dump tool's trace printer (every card, the modem records), the
// streaming pairer into every output mode (summary, explain, JSON, CSV,
// GeoJSON, the page, Trace Event JSON, the per-trace lines), the page and
// the JSON export with a reference track, the same bytes as the two files of
// a rotated pair, and the simulator's replay plan, with requests of the ids
// the trace names and of others from several callers, and its events.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "csv_export.h"
#include "explain_printer.h"
#include "fleet_summary.h"
#include "geojson_export.h"
#include "html_report.h"
#include "json_export.h"
#include "reference_sink.h"
#include "reference_track.h"
#include "sim_replay.h"
#include "summary_printer.h"
#include "trace_events_export.h"
#include "trace_pairing.h"
#include "trace_source.h"
#include "trace_printer.h"

namespace {

void pair_into(const uint8_t* data, size_t size, ombrix_trace::ExchangeSink* sink) {
  ombrix_trace::TraceMemorySource source(data, size);
  ombrix_trace::pair_trace(&source, sink);
}

// A track from 1970 to 2100 with a gap, so that fixes of any time compare
// or fall outside it; null where this build reads no track.
const ombrix_track::ReferenceTrack* fuzz_track() {
  static const char kTrack[] =
      "<gpx version=\"1.1\"><trk><trkseg><trkpt lat=\"-89\" lon=\"-179\"><time>1970-01-01T00:00:00Z</time></trkpt>"
      "<trkpt lat=\"48.1\" lon=\"11.5\"><time>2026-12-30T12:00:00Z</time></trkpt></trkseg><trkseg>"
      "<trkpt lat=\"48.2\" lon=\"11.6\"><time>2027-01-01T00:00:00Z</time></trkpt>"
      "<trkpt lat=\"89\" lon=\"179\"><time>2100-01-01T00:00:00Z</time></trkpt></trkseg></trk></gpx>";
  static ombrix_track::ReferenceTrack track;
  static const bool loaded = [] {
    std::string error, warning;
    return track.parse("fuzz.gpx", kTrack, sizeof kTrack - 1, &error, &warning);
  }();
  return loaded ? &track : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* sink = fopen("/dev/null", "w");
  postcard_dump::print_trace(data, size, true, sink, sink);
  {
    trace_tools::SummaryPrinter summary(sink, sink);
    trace_tools::ExplainPrinter explain(0, sink, sink);
    trace_tools::ExplainPrinter one(2, sink, sink);
    trace_tools::JsonExport json(trace_tools::JsonStreams::all(sink));
    trace_tools::FleetSummary fleet(sink);
    trace_tools::CsvExport csv(sink);
    trace_tools::GeoJsonExport geojson(sink, sink);
    trace_tools::HtmlReport html(sink, sink, "fuzz");
    trace_tools::TraceEventsExport events(sink, sink);
    ombrix_trace::ExchangeSink* sinks[] = {&summary, &explain, &one, &json, &fleet, &csv, &geojson, &html, &events};
    for (ombrix_trace::ExchangeSink* s : sinks) pair_into(data, size, s);
    // Split where the input's first byte says: the older file may end on a
    // torn card, which must never run on into the newer one.
    const size_t cut = size == 0 ? 0 : data[0] % size;
    ombrix_trace::TraceMemorySource older(data, cut);
    ombrix_trace::TraceMemorySource newer(data + cut, size - cut);
    trace_tools::FleetSummary joined(sink);
    ombrix_trace::PairNotes notes;
    ombrix_trace::pair_rotated(&older, &newer, &joined, &notes);
  }
  if (const ombrix_track::ReferenceTrack* track = fuzz_track()) {
    trace_tools::HtmlReport html(sink, sink, "fuzz");
    trace_tools::ReferenceSink page(*track, "fuzz.gpx", &html, sink, trace_tools::kReportNone);
    html.drawReference(&page);
    pair_into(data, size, &page);
    trace_tools::JsonExport json(trace_tools::JsonStreams::all(sink));
    trace_tools::ReferenceSink report(*track, "fuzz.gpx", &json, sink, trace_tools::kReportJson);
    pair_into(data, size, &report);
  }

  ReplayPlan plan;
  char why[256];
  if (plan.parse(data, size, why, sizeof why) < 0) return 0;
  const uint32_t ids[] = {57, 71, 103, 131, 0};
  uint32_t expected = 0;
  for (size_t i = 0; i < plan.requestCount() + 2; ++i) {
    const ReplayAnswer* answer = nullptr;
    int64_t delay = 0;
    uint32_t card = 0;
    // The id the plan expects next, or another one.
    const uint32_t id = i % 4 != 3 && expected != 0 ? expected : ids[i % 5];
    if (plan.nextRequest(i % 3, id, &answer, &delay, &expected, &card) == 0 && answer != nullptr &&
        answer->size > 0) {
      // The answer's bytes lie inside the plan's copy.
      volatile uint8_t last = answer->bytes[answer->size - 1];
      (void)last;
    }
  }
  const ReplayEvent* event = nullptr;
  for (size_t at = 0; plan.nextEvent(&at, &event);) {
  }
  return 0;
}
