// Reads a trace card by card from a source, holding one card at a time, so
// a trace of any length is read in one pass with memory bounded by its
// largest card (at most kTraceLargestCardBytes). Cards of every format
// version up to kTraceFormatVersion come out decoded (trace_card_decoder.h);
// reading stops at the first damage, which is placed by its offset in the
// file, and at a header card of a newer version, which is never guessed at.
//
//   TraceStreamSource source(stdin);
//   TraceReader reader(&source);
//   TraceCard card;
//   while (reader.next(&card) == 1) use(card);
//   if (reader.damaged()) report(reader.damageOffset(), reader.damage());
#ifndef OMBRIX_TRACE_TRACE_READER_H
#define OMBRIX_TRACE_TRACE_READER_H

#include <stdint.h>

#include "trace_card_decoder.h"
#include "trace_source.h"

namespace ombrix_trace {

class TraceReader {
 public:
  explicit TraceReader(TraceSource* source);
  ~TraceReader();
  TraceReader(const TraceReader&) = delete;
  TraceReader& operator=(const TraceReader&) = delete;

  // 1 with the next card, whose bytes stay valid until the next call; 0 at
  // the trace's end; -1 at damage or a read error: every card before it was
  // whole and came out.
  int next(TraceCard* card);

  bool damaged() const { return reason != nullptr; }
  // Why reading stopped, the file offset of the card where it did, and
  // whether that card is merely cut short by the end of the input (a
  // capture interrupted mid-write) rather than holding wrong bytes.
  const char* damage() const { return reason; }
  uint64_t damageOffset() const { return damage_offset; }
  bool torn() const { return torn_end; }
  bool readError() const { return read_error; }
  // Reading stopped for want of memory for a card, not at damage.
  bool outOfMemory() const { return out_of_memory; }
  // The VERSION of the header card reading stopped at, when it is newer
  // than the reader's; 0 otherwise.
  uint32_t newerVersion() const { return newer_version; }
  // The offset just past the last whole card read.
  uint64_t bytesRead() const { return offset; }
  // The cards from here on are reported at offsets and indexes this much
  // further on: for the second file of several read as one.
  void shift(uint64_t by_offset, uint64_t by_index) {
    offset += by_offset;
    index += by_index;
  }

 private:
  int fail(const char* why, bool torn);
  // Reads until want bytes are in or the input ends; how many came.
  size_t fill(uint8_t* into, size_t want);

  TraceSource* source;
  uint8_t* buffer;
  uint32_t capacity;
  uint64_t offset;
  uint64_t index;
  const char* reason;
  uint64_t damage_offset;
  bool torn_end;
  bool read_error;
  bool out_of_memory = false;
  int read_errno;
  uint32_t newer_version;
};

}  // namespace ombrix_trace

#endif  // OMBRIX_TRACE_TRACE_READER_H
