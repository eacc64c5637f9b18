// A growable byte buffer that allocates without throwing, for the pairer's
// copies of what a card held (a request's payload, an answer's record, a
// method's name) once the reader has moved on to the next card. A failed
// assignment is reported and leaves the buffer empty, never half written.
//
//   OwnedBytes copy;
//   if (!copy.assign(card.bytes, card.bytes_size)) fail("out of memory");
#ifndef OMBRIX_TRACE_TRACE_OWNED_BYTES_H
#define OMBRIX_TRACE_TRACE_OWNED_BYTES_H

#include <stdint.h>
#include <string.h>

#include "base/nothrow_new.h"

namespace ombrix_trace {

class OwnedBytes {
 public:
  OwnedBytes() = default;
  ~OwnedBytes() { vx_loc_fw::nothrow_delete_array(bytes); }
  OwnedBytes(const OwnedBytes&) = delete;
  OwnedBytes& operator=(const OwnedBytes&) = delete;

  // size bytes from from (null only with size 0); false when memory is
  // exhausted, the buffer then empty.
  bool assign(const uint8_t* from, uint32_t size) {
    length = 0;
    if (size > capacity) {
      uint8_t* grown = vx_loc_fw::nothrow_new_array<uint8_t>(size);
      if (grown == nullptr) return false;
      vx_loc_fw::nothrow_delete_array(bytes);
      bytes = grown;
      capacity = size;
    }
    if (size > 0) memcpy(bytes, from, size);
    length = size;
    return true;
  }
  // A text with its terminating 0.
  bool assignText(const char* text) {
    return assign(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(strlen(text)) + 1);
  }
  void clear() { length = 0; }
  // Gives the memory back when it is larger than keep bytes, so that a
  // buffer kept for reuse holds no more than a usual record.
  void shrink(uint32_t keep) {
    length = 0;
    if (capacity <= keep) return;
    vx_loc_fw::nothrow_delete_array(bytes);
    bytes = nullptr;
    capacity = 0;
  }

  const uint8_t* data() const { return bytes; }
  uint32_t size() const { return length; }
  // The text assignText stored, or "".
  const char* text() const { return length > 0 ? reinterpret_cast<const char*>(bytes) : ""; }

 private:
  uint8_t* bytes = nullptr;
  uint32_t length = 0;
  uint32_t capacity = 0;
};

}  // namespace ombrix_trace

#endif  // OMBRIX_TRACE_TRACE_OWNED_BYTES_H
