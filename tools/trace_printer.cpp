// The trace printer of postcard_dump; see trace_printer.h.
#include "trace_printer.h"

#include <inttypes.h>
#include <string.h>

#include "exchange_trace_format.h"
#include "loc_service_messages.h"
#include "modem_records.h"
#include "postcard_printer.h"
#include "serial/byte_order.h"
#include "sim_replay.h"
#include "vx_loc_fw/serial.h"

namespace postcard_dump {

namespace {

const double kNsPerMs = 1e6;
const double kNsPerSec = 1e9;
const uint64_t kLengthWordSize = vx_loc_fw::kPostcardLengthWordSize;

// The fix of a 103 or 131 answer, or null.
bool fix_of(const ReplayStep& answer, PositionFixFields* fix) {
  if ((answer.id == kMsgBestPosition && answer.size == sizeof(BestPositionInd)) ||
      (answer.id == kMsgWwanPosition && answer.size == sizeof(WwanPositionInd))) {
    memcpy(fix, answer.bytes, sizeof *fix);
    return true;
  }
  return false;
}

// Pairs each request with its answer the way the replay does (the next unused
// answer of its id), so the summary and a replay agree on every round trip.
void summarise(ReplayPlan& trace, FILE* out) {
  const size_t count = trace.stepCount();
  if (count == 0) return;
  const int64_t start = trace.step(0).timeNs;
  for (size_t i = 0; i < count; ++i) {
    const ReplayStep& step = trace.step(i);
    const double at = static_cast<double>(step.timeNs - start) / kNsPerSec;
    if (step.kind == kTraceEvent) {
      fprintf(out, "%10.3f s  event %" PRIu32 "\n", at, step.id);
    } else if (step.kind == kTraceError) {
      fprintf(out, "%10.3f s  error %" PRId32 "\n", at, step.error);
    } else if (step.kind == kTraceAnswer && !step.used) {
      // Its request, if any, came before it and would have taken it.
      fprintf(out, "%10.3f s  answer %" PRIu32 " status %" PRId32 " that no request of the trace asked for\n", at,
              step.id, step.status);
    } else if (step.kind == kTraceRequest) {
      const ReplayStep* answer = nullptr;
      int64_t roundTripNs = 0;
      uint32_t expected = 0, card = 0;
      trace.nextRequest(step.id, &answer, &roundTripNs, &expected, &card);
      if (answer == nullptr) {
        fprintf(out, "%10.3f s  request %" PRIu32 "  no answer\n", at, step.id);
        continue;
      }
      fprintf(out, "%10.3f s  request %" PRIu32 "  status %" PRId32, at, step.id, answer->status);
      PositionFixFields fix;
      if (fix_of(*answer, &fix)) {
        fprintf(out, "  fix %.7f %.7f %.1f m", fix.latitude, fix.longitude, static_cast<double>(fix.uncertainty));
      }
      fprintf(out, "  round trip %.1f ms%s\n", static_cast<double>(roundTripNs) / kNsPerMs,
              answer->waiting ? "" : " (too late: nobody waited)");
    }
  }
}

}  // namespace

int print_trace(const unsigned char* bytes, uint64_t size, bool modem, FILE* out, FILE* err) {
  uint64_t offset = 0;
  for (uint32_t index = 0; offset < size; ++index) {
    const uint64_t left = size - offset;
    fprintf(out, "card %" PRIu32 " at offset %" PRIu64 "\n", index, offset);
    // A card's length word says where the next one starts; the printer
    // reports a word that runs past the input as damage.
    const uint64_t card = left < kLengthWordSize ? left : vx_loc_fw::load_le32(bytes + offset) + kLengthWordSize;
    const uint64_t shown = card < left ? card : left;
    if (shown > UINT32_MAX || print_tree(bytes + offset, static_cast<uint32_t>(shown), out, err) != 0) return 1;
    if (modem) {
      ReplayPlan one;
      char why[200];
      if (one.parse(bytes + offset, static_cast<size_t>(shown), why, sizeof why) == 0 && one.stepCount() == 1) {
        const ReplayStep& step = one.step(0);
        if (step.bytes != nullptr) {
          fprintf(out, "  %s %" PRIu32 ":\n", step.kind == kTraceRequest ? "request" : "answer", step.id);
          print_modem_record(step.kind == kTraceRequest, step.id, step.bytes, step.size, 4, out);
        }
      } else {
        fprintf(out, "  (not a card of a modem trace)\n");
      }
    }
    offset += shown;
  }
  return 0;
}

int print_trace_summary(const unsigned char* bytes, uint64_t size, FILE* out, FILE* err) {
  ReplayPlan trace;
  char why[200];
  if (trace.parse(bytes, static_cast<size_t>(size), why, sizeof why) != 0) {
    fprintf(err, "damaged trace: %s\n", why);
    return 1;
  }
  summarise(trace, out);
  return 0;
}

}  // namespace postcard_dump
