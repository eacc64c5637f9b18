// The trace printer of postcard_dump; see trace_printer.h.
#include "file_bytes.h"
#include "trace_printer.h"

#include <inttypes.h>
#include <string.h>

#include <vector>

#include "loc_service_messages.h"
#include "modem_records.h"
#include "postcard_printer.h"
#include "serial/serial_internal.h"
#include "trace_card_decoder.h"
#include "trace_format.h"
#include "vx_loc_fw/serial.h"

namespace postcard_dump {

namespace {

// Prints a capture as a run of postcards, from memory in print_trace or from a stream in
// print_trace_stream, which holds one card at a time. Both use the length word to cut out a card
// and pass it to print_card, which prints its tree and, with modem set, decodes it a second time
// to reach the request or answer record inside. The first card whose tree cannot be printed ends
// the run with 1.
const uint64_t kLengthWordSize = vx_loc_fw::kPostcardLengthWordSize;

}  // namespace

namespace {

// Prints one card that begins at offset in the input; false at damage.
bool print_card(const unsigned char* card, uint32_t size, uint64_t index, uint64_t offset, bool modem, FILE* out,
                FILE* err) {
  fprintf(out, "card %" PRIu64 " at offset %" PRIu64 "\n", index, offset);
  if (print_tree_at(card, size, offset, out, err) != 0) return false;
  if (modem) {
    ombrix_trace::TraceCard decoded;
    const char* why = nullptr;
    if (ombrix_trace::decode_trace_card(card, size, &decoded, &why) && decoded.kind >= kTraceRequest &&
        decoded.kind <= kTraceOutcome) {
      if (decoded.bytes != nullptr && (decoded.kind == kTraceRequest || decoded.kind == kTraceAnswer)) {
        fprintf(out, "  %s %" PRIu32 ":\n", decoded.kind == kTraceRequest ? "request" : "answer", decoded.id);
        print_modem_record(decoded.kind == kTraceRequest, decoded.id, decoded.bytes, decoded.bytes_size, 4, out);
      }
    } else {
      // This is only a remark: the card is a sound postcard, so the run goes on and the result is
      // not damage.
      fprintf(out, "  (not a card of a modem trace)\n");
    }
  }
  return true;
}

}  // namespace

int print_trace(const unsigned char* bytes, uint64_t size, bool modem, FILE* out, FILE* err) {
  uint64_t offset = 0;
  for (uint64_t index = 0; offset < size; ++index) {
    const uint64_t left = size - offset;
    // A card's length word says where the next one starts; the printer
    // reports a word that runs past the input as damage.
    const uint64_t card = left < kLengthWordSize ? left : vx_loc_fw::load_le32(bytes + offset) + kLengthWordSize;
    // With 100 bytes left and a length word of 200, only those 100 are passed on, so nothing past
    // the input is read.
    const uint64_t shown = card < left ? card : left;
    if (shown > UINT32_MAX) return 1;
    if (!print_card(bytes + offset, static_cast<uint32_t>(shown), index, offset, modem, out, err)) return 1;
    offset += shown;
  }
  return 0;
}

int print_trace_stream(FILE* in, uint32_t card_limit, bool modem, FILE* out, FILE* err) {
  std::vector<unsigned char> card;
  uint64_t offset = 0;
  for (uint64_t index = 0;; ++index) {
    card.clear();
    if (!read_up_to(in, kLengthWordSize, &card)) return 2;
    // Input that stops exactly between two cards is the normal end.
    if (card.empty()) return 0;
    uint64_t want = card.size() < kLengthWordSize ? card.size() : vx_loc_fw::load_le32(card.data()) + kLengthWordSize;
    // want counts the length word already in card. The cap keeps a damaged word from asking for
    // more than card_limit bytes.
    if (want > card_limit) want = card_limit;
    if (!read_up_to(in, want, &card)) return 2;
    if (!print_card(card.data(), static_cast<uint32_t>(card.size()), index, offset, modem, out, err)) return 1;
    offset += card.size();
  }
}

}  // namespace postcard_dump
