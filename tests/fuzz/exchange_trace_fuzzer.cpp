// The readers of a captured exchange: arbitrary bytes as a trace, through
// the dump tool's trace printer (every card, the modem records, the summary)
// and the simulator's replay plan, with requests of the ids the trace names
// and of others, and its events.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "sim_replay.h"
#include "trace_printer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* sink = fopen("/dev/null", "w");
  postcard_dump::print_trace(data, size, true, sink, sink);
  postcard_dump::print_trace_summary(data, size, sink, sink);

  ReplayPlan plan;
  char why[256];
  if (plan.parse(data, size, why, sizeof why) != 0) return 0;
  const uint32_t ids[] = {57, 71, 103, 131, 0};
  for (size_t i = 0; i < plan.stepCount() + 2; ++i) {
    const ReplayStep* answer = nullptr;
    int64_t delay = 0;
    uint32_t expected = 0, card = 0;
    const uint32_t id = i < plan.stepCount() ? plan.step(i).id : ids[i % 5];
    if (plan.nextRequest(id, &answer, &delay, &expected, &card) == 0 && answer != nullptr && answer->size > 0) {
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
