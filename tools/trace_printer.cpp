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

const uint64_t kLengthWordSize = vx_loc_fw::kPostcardLengthWordSize;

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

}  // namespace postcard_dump
