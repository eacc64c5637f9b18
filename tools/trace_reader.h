// Reads a captured modem exchange card by card from a stream, holding one
// card at a time, so a trace of any length is read in one pass with memory
// bounded by its largest card. Cards of either format version come out as
// TraceCard; fields a card lacks are flagged absent, kinds and fields the
// reader does not know are passed over.
//
//   TraceReader reader(stdin);
//   TraceCard card;
//   while (reader.next(&card) == 1) use(card);
//   if (reader.damaged()) report(reader.damageOffset(), reader.damage());
#ifndef OMBRIX_TOOLS_TRACE_READER_H
#define OMBRIX_TOOLS_TRACE_READER_H

#include <stdint.h>
#include <stdio.h>

#include <vector>

namespace trace_tools {

// No card the adaptor writes comes near this; a length word beyond it is
// damage, which bounds what one card may make the reader hold.
const uint32_t kMaxTraceCardBytes = 1u << 20;

struct TraceCard {
  uint64_t index;   // from 0, in file order
  uint64_t offset;  // of the card's length word in the file
  uint32_t kind;    // a TraceKind; 0 when absent
  bool has_id;
  uint32_t id;
  int64_t time_ns;  // boot-time clock
  // Valid until the next call of next().
  const uint8_t* bytes;
  uint32_t bytes_size;
  bool has_status;
  int32_t status;
  bool has_waiting;
  bool waiting;
  int32_t error;
  bool has_thread;
  uint32_t thread;
  bool has_seq;
  uint64_t seq;
  // Header cards.
  uint32_t version;
  const char* library;  // never null; valid until next()
  uint32_t pid;
  bool has_clocks;
  int64_t wall_ns;
  int64_t boot_ns;
  int32_t fix_setting;
  uint64_t max_bytes;
  uint32_t reason;
  // Outcome cards.
  uint32_t result;  // a TraceResult; 0 when absent
  int32_t send_rc;
  const char* method;  // never null; "" when absent
  bool has_code;
  int32_t code;
};

class TraceReader {
 public:
  explicit TraceReader(FILE* in);
  TraceReader(const TraceReader&) = delete;
  TraceReader& operator=(const TraceReader&) = delete;

  // 1 with the next card, 0 at the trace's end, -1 at damage or a read error:
  // every card before it was whole and came out.
  int next(TraceCard* card);

  bool damaged() const { return reason != nullptr; }
  // Why reading stopped, the file offset of the card where it did, and
  // whether that card is merely cut short by the end of the file (a capture
  // interrupted mid-write) rather than holding wrong bytes.
  const char* damage() const { return reason; }
  uint64_t damageOffset() const { return damage_offset; }
  bool torn() const { return torn_end; }
  bool readError() const { return read_error; }
  uint64_t bytesRead() const { return offset; }

 private:
  int fail(const char* why, bool torn);
  size_t fill(uint8_t* into, size_t want);

  FILE* in;
  std::vector<uint8_t> buffer;
  uint64_t offset;
  uint64_t index;
  const char* reason;
  uint64_t damage_offset;
  bool torn_end;
  bool read_error;
};

}  // namespace trace_tools

#endif  // OMBRIX_TOOLS_TRACE_READER_H
