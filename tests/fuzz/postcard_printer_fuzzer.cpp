// The dump tool's tree printer on arbitrary bytes. The last byte may wrap
// the rest in up to 100 levels of card fields, so inputs reach the nesting
// limit without having to spell every level out. Whatever the bytes, the
// printer must stay inside them (AddressSanitizer), write no raw control
// byte (escaping), and keep its output within a fixed multiple of the input
// (capped indentation).
#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "postcard_printer.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// Counts what the printer writes, refuses a raw byte of the input and an
// indentation deeper than the nesting limit allows.
struct Sink {
  size_t written = 0;
  size_t indent = 0;
  bool at_line_start = true;
};

ssize_t sink_write(void* cookie, const char* data, size_t size) {
  Sink* sink = static_cast<Sink*>(cookie);
  for (size_t i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    check(c == '\n' || (c >= 0x20 && c < 0x7f));
    if (c == '\n') {
      sink->at_line_start = true;
      sink->indent = 0;
    } else if (sink->at_line_start && c == ' ') {
      check(++sink->indent <= 2 * (postcard_dump::kMaxDepth + 1));
    } else {
      sink->at_line_start = false;
    }
  }
  sink->written += size;
  return static_cast<ssize_t>(size);
}

FILE* open_sink(Sink* sink) {
  cookie_io_functions_t functions = {nullptr, sink_write, nullptr, nullptr};
  return fopencookie(sink, "w", functions);
}

void put_le32(std::vector<uint8_t>* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// bytes as the innermost value of levels nested card fields named "c".
std::vector<uint8_t> wrap(const std::vector<uint8_t>& bytes, int levels) {
  std::vector<uint8_t> out = bytes;
  for (int level = 0; level < levels; ++level) {
    std::vector<uint8_t> outer;
    // The field header, the value and the terminator after the length word.
    put_le32(&outer, static_cast<uint32_t>(6 + out.size() + 1));
    const uint8_t header[] = {0x01, 0x00, 0x02, 0x00, 'c', 0x00};
    outer.insert(outer.end(), header, header + sizeof header);
    outer.insert(outer.end(), out.begin(), out.end());
    outer.push_back(0x00);
    out.swap(outer);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const int levels = input.ConsumeBool() ? input.ConsumeIntegralInRange<int>(0, 100) : 0;
  const std::vector<uint8_t> card = wrap(input.ConsumeRemainingBytes<uint8_t>(), levels);
  // Exactly the card's size, so one byte too far is caught too.
  uint8_t* bytes = new uint8_t[card.empty() ? 1 : card.size()];
  if (!card.empty()) memcpy(bytes, card.data(), card.size());

  Sink out, err;
  FILE* tree = open_sink(&out);
  FILE* report = open_sink(&err);
  check(tree != nullptr && report != nullptr);
  const int rc = postcard_dump::print_tree(bytes, static_cast<uint32_t>(card.size()), tree, report);
  fclose(tree);
  fclose(report);
  check(rc == 0 || rc == 1);
  check((rc == 1) == (err.written > 0));
  // A field is at least 7 bytes and prints one line of at most some hundred
  // characters; its name, 4 bytes at most per byte escaped, counts apart.
  check(out.written <= 64 + 64 * card.size());
  delete[] bytes;
  return 0;
}
