// The readers of a captured exchange: arbitrary bytes as a trace, through
// the dump tool's trace printer (every card, the modem records), the
// streaming pairer into every output mode (summary, explain, JSON, CSV,
// GeoJSON, the page, Trace Event JSON), and the simulator's replay plan,
// with requests of the ids the trace names and of others from several
// callers, and its events.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "csv_export.h"
#include "explain_printer.h"
#include "geojson_export.h"
#include "html_report.h"
#include "json_export.h"
#include "sim_replay.h"
#include "summary_printer.h"
#include "trace_events_export.h"
#include "trace_pairing.h"
#include "trace_printer.h"

namespace {

void pair_into(const uint8_t* data, size_t size, trace_tools::ExchangeSink* sink) {
  // fmemopen refuses a buffer of 0 bytes; an empty trace is read from an empty file.
  static uint8_t none;
  FILE* in = fmemopen(size > 0 ? const_cast<uint8_t*>(data) : &none, size > 0 ? size : 1, "rb");
  if (in == nullptr) return;
  if (size == 0) fgetc(in);
  trace_tools::pair_trace(in, sink);
  fclose(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* sink = fopen("/dev/null", "w");
  postcard_dump::print_trace(data, size, true, sink, sink);
  {
    trace_tools::SummaryPrinter summary(sink, sink);
    trace_tools::ExplainPrinter explain(0, sink, sink);
    trace_tools::ExplainPrinter one(2, sink, sink);
    trace_tools::JsonExport json(sink);
    trace_tools::CsvExport csv(sink);
    trace_tools::GeoJsonExport geojson(sink, sink);
    trace_tools::HtmlReport html(sink, sink, "fuzz");
    trace_tools::TraceEventsExport events(sink, sink);
    trace_tools::ExchangeSink* sinks[] = {&summary, &explain, &one, &json, &csv, &geojson, &html, &events};
    for (trace_tools::ExchangeSink* s : sinks) pair_into(data, size, s);
  }

  ReplayPlan plan;
  char why[256];
  if (plan.parse(data, size, why, sizeof why) < 0) return 0;
  const uint32_t ids[] = {57, 71, 103, 131, 0};
  for (size_t i = 0; i < plan.stepCount() + 2; ++i) {
    const ReplayStep* answer = nullptr;
    int64_t delay = 0;
    uint32_t expected = 0, card = 0;
    const uint32_t id = i < plan.stepCount() ? plan.step(i).id : ids[i % 5];
    if (plan.nextRequest(i % 3, id, &answer, &delay, &expected, &card) == 0 && answer != nullptr &&
        answer->size > 0) {
      // The answer's bytes lie inside the plan's copy of the trace.
      volatile uint8_t last = answer->bytes[answer->size - 1];
      (void)last;
    }
  }
  const ReplayStep* step = nullptr;
  int64_t offset = 0;
  for (size_t at = 0; plan.nextEvent(&at, &step, &offset);) {
  }
  return 0;
}
