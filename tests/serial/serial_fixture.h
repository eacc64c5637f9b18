// Small helpers shared by the stream and postcard tests.
#ifndef OMBRIX_TESTS_SERIAL_FIXTURE_H
#define OMBRIX_TESTS_SERIAL_FIXTURE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "vx_loc_fw/serial.h"

namespace serial_test {

using Bytes = std::vector<unsigned char>;

// The bytes a writer's stream holds right now.
inline Bytes bytes_of(const vx_loc_fw::OutPostcard* card) {
  const vx_loc_fw::OutMemoryStream* s = card->getBuffer();
  if (s == nullptr || s->getBuffer() == nullptr) return Bytes();
  const unsigned char* p = static_cast<const unsigned char*>(s->getBuffer());
  return Bytes(p, p + s->getSize());
}

// A writer opened with init(); the test deletes it.
inline vx_loc_fw::OutPostcard* open_writer() {
  vx_loc_fw::OutPostcard* w = vx_loc_fw::OutPostcard::createInstance();
  if (w != nullptr && w->init() != 0) {
    delete w;
    return nullptr;
  }
  return w;
}

// A well-formed card holding one card field "c", which holds another, depth
// levels down to an empty card: 5 + 11 * depth bytes.
inline Bytes nested_cards(unsigned int depth) {
  const unsigned char field[] = {0x01, 0x00, 0x02, 0x00, 'c', 0x00};  // card "c"
  Bytes out;
  out.reserve(5 + 11 * static_cast<size_t>(depth));
  for (unsigned int level = depth; level > 0; --level) {
    const uint32_t length = 1 + 11 * level;  // this card's bytes after its length word
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(length >> (8 * i)));
    out.insert(out.end(), field, field + sizeof field);
  }
  const unsigned char empty[] = {0x01, 0x00, 0x00, 0x00, 0x00};
  out.insert(out.end(), empty, empty + sizeof empty);
  out.insert(out.end(), depth, 0x00);  // the terminators
  return out;
}

inline std::string hex(const Bytes& b) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : b) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace serial_test

#endif  // OMBRIX_TESTS_SERIAL_FIXTURE_H
