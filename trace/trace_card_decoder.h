// One trace card decoded: the fields of every format version, each flagged
// absent when the card lacks it (or holds it with another type). Kinds and
// fields the decoder does not know are passed over, so later versions may add
// them; damage in the card's bytes is never passed over.
//
//   TraceCard card;
//   const char* why = nullptr;
//   if (!decode_trace_card(bytes, size, &card, &why)) report(why);
//
// The decoder walks the card once with the postcard cursor; it neither
// allocates nor logs.
#ifndef OMBRIX_TRACE_TRACE_CARD_DECODER_H
#define OMBRIX_TRACE_TRACE_CARD_DECODER_H

#include <stdint.h>

namespace ombrix_trace {

struct TraceCard {
  uint64_t index = 0;   // from 0, in file order (set by the reader)
  uint64_t offset = 0;  // of the card's length word in the file (set by the reader)
  uint32_t kind = 0;    // a TraceKind
  bool has_id = false;
  uint32_t id = 0;
  int64_t time_ns = 0;  // boot-time clock
  // Into the decoded bytes: valid while they are. Null when absent.
  const uint8_t* bytes = nullptr;
  uint32_t bytes_size = 0;
  bool has_status = false;
  int32_t status = 0;
  bool has_waiting = false;
  bool waiting = false;
  int32_t error = 0;
  bool has_thread = false;
  uint32_t thread = 0;
  bool has_seq = false;
  uint64_t seq = 0;
  // Header cards.
  uint32_t version = 0;
  const char* library = "";  // never null; into the bytes
  uint32_t pid = 0;
  bool has_clocks = false;
  int64_t wall_ns = 0;
  int64_t boot_ns = 0;
  int32_t fix_setting = -1;  // -1: absent, or not read yet when written
  uint64_t max_bytes = 0;
  uint32_t reason = 0;
  // Outcome cards.
  uint32_t result = 0;  // a TraceResult; 0 when absent
  int32_t send_rc = 0;
  const char* method = "";  // never null; into the bytes
  bool has_code = false;
  int32_t code = 0;
  // Header cards of the third version: the trace's identity. Each text is
  // null when the card lacks it; a TRACE_ID of another size is no trace id.
  bool has_trace_id = false;
  uint8_t trace_id[16] = {};
  const char* boot_id = nullptr;
  const char* process = nullptr;
  const char* label = nullptr;
  const char* build = nullptr;
  const char* firmware = nullptr;
};

// Decodes the whole card at bytes[0, size), its length word included, into
// *card (index and offset are left as they are). False with *why, a static
// text, when the card is damaged or lacks KIND or a readable TIME.
bool decode_trace_card(const uint8_t* bytes, uint32_t size, TraceCard* card, const char** why);

}  // namespace ombrix_trace

#endif  // OMBRIX_TRACE_TRACE_CARD_DECODER_H
