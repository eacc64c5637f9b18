// Reads a trace file card by card with the trace module's reader, for tests
// of what capture writes: every field of both format versions, copied out of
// the reader's buffer, and whether the file ends on a whole card.
#ifndef OMBRIX_TESTS_TRACE_READ_CARDS_H
#define OMBRIX_TESTS_TRACE_READ_CARDS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "trace_format.h"
#include "trace_reader.h"
#include "trace_source.h"

namespace trace_test {

// One card; has_* tells whether an optional field was present.
struct ReadCard {
  uint32_t kind = 0;
  uint32_t id = 0;
  bool has_id = false;
  uint64_t seq = 0;
  bool has_seq = false;
  uint32_t thread = 0;
  bool has_thread = false;
  int64_t time_ns = 0;
  std::vector<uint8_t> bytes;
  int32_t status = 0;
  bool waiting = false;
  bool has_waiting = false;
  int32_t error = 0;
  // Outcome cards.
  uint32_t result = 0;
  int32_t send_rc = 0;
  std::string method;
  int32_t code = 0;
  bool has_code = false;
  // Header cards.
  uint32_t version = 0;
  std::string library;
  uint32_t pid = 0;
  int64_t wall_ns = 0;
  int64_t boot_ns = 0;
  int32_t fix_setting = 0;
  uint64_t max_bytes = 0;
  uint32_t reason = 0;
};

struct ReadTrace {
  std::vector<ReadCard> cards;
  // Bytes left after the last whole card, or a card the reader refused.
  bool torn = false;
};

inline ReadCard copy_card(const ombrix_trace::TraceCard& t) {
  ReadCard c;
  c.kind = t.kind;
  c.id = t.id;
  c.has_id = t.has_id;
  c.seq = t.seq;
  c.has_seq = t.has_seq;
  c.thread = t.thread;
  c.has_thread = t.has_thread;
  c.time_ns = t.time_ns;
  if (t.bytes != nullptr) c.bytes.assign(t.bytes, t.bytes + t.bytes_size);
  c.status = t.status;
  c.waiting = t.waiting;
  c.has_waiting = t.has_waiting;
  c.error = t.error;
  c.result = t.result;
  c.send_rc = t.send_rc;
  c.method = t.method;
  c.code = t.code;
  c.has_code = t.has_code;
  c.version = t.version;
  c.library = t.library;
  c.pid = t.pid;
  c.wall_ns = t.wall_ns;
  c.boot_ns = t.boot_ns;
  c.fix_setting = t.fix_setting;
  c.max_bytes = t.max_bytes;
  c.reason = t.reason;
  return c;
}

inline ReadTrace read_trace(const std::vector<uint8_t>& file) {
  ReadTrace trace;
  ombrix_trace::TraceMemorySource source(file.data(), file.size());
  ombrix_trace::TraceReader reader(&source);
  ombrix_trace::TraceCard card;
  while (reader.next(&card) == 1) trace.cards.push_back(copy_card(card));
  trace.torn = reader.damaged();
  return trace;
}

// The cards of one kind.
inline std::vector<ReadCard> of_kind(const ReadTrace& trace, uint32_t kind) {
  std::vector<ReadCard> cards;
  for (const ReadCard& c : trace.cards) {
    if (c.kind == kind) cards.push_back(c);
  }
  return cards;
}

}  // namespace trace_test

#endif  // OMBRIX_TESTS_TRACE_READ_CARDS_H
