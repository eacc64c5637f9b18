// Reads a trace file card by card with the trace module's reader, for tests
// of what capture writes: every field of every format version, copied out of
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

// A header card's text copied out, told apart from an absent one.
struct CopiedText {
  bool present = false;
  std::string text;
  void take(const char* from) {
    present = from != nullptr;
    text = present ? from : "";
  }
};

// One card as the reader decoded it, with its bytes and texts copied out of
// the reader's buffer: these members stand in for the card's pointers.
struct ReadCard : ombrix_trace::TraceCard {
  std::vector<uint8_t> bytes;
  std::string method;
  std::string library;
  CopiedText boot_text, process_text, label_text, build_text, firmware_text;
};

struct ReadTrace {
  std::vector<ReadCard> cards;
  // Bytes left after the last whole card, or a card the reader refused.
  bool torn = false;
};

inline ReadCard copy_card(const ombrix_trace::TraceCard& t) {
  ReadCard c;
  static_cast<ombrix_trace::TraceCard&>(c) = t;
  if (t.bytes != nullptr) c.bytes.assign(t.bytes, t.bytes + t.bytes_size);
  c.method = t.method;
  c.library = t.library;
  c.boot_text.take(t.boot_id);
  c.process_text.take(t.process);
  c.label_text.take(t.label);
  c.build_text.take(t.build);
  c.firmware_text.take(t.firmware);
  // The pointers are into the reader's buffer.
  c.boot_id = c.process = c.label = c.build = c.firmware = nullptr;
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
