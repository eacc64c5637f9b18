// Small helpers shared by the stream and postcard tests.
#ifndef OMBRIX_TESTS_SERIAL_FIXTURE_H
#define OMBRIX_TESTS_SERIAL_FIXTURE_H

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
