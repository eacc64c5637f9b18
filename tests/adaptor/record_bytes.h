// Expected request records written field by field at their byte offsets, to
// compare with what the modem simulator received.
#ifndef OMBRIX_TESTS_RECORD_BYTES_H
#define OMBRIX_TESTS_RECORD_BYTES_H

#include <stdint.h>
#include <string.h>

#include <vector>

class RecordBytes {
 public:
  // Starts as zeros, so a byte no put reaches is expected to be zero in the request.
  explicit RecordBytes(size_t size) : held_bytes(size, 0) {}

  template <typename T>
  RecordBytes& put(size_t offset, T value) {
    // Checks the field's last byte with at(), then steps back to its first. In 8 bytes, a u32 at 4
    // checks index 7 and writes 4 to 7, while one at 6 checks index 9 and throws std::out_of_range
    // before writing.
    memcpy(&held_bytes.at(offset + sizeof(T) - 1) - (sizeof(T) - 1), &value, sizeof(T));
    return *this;
  }
  RecordBytes& u8(size_t offset, uint8_t v) { return put(offset, v); }
  RecordBytes& u16(size_t offset, uint16_t v) { return put(offset, v); }
  RecordBytes& i32(size_t offset, int32_t v) { return put(offset, v); }
  RecordBytes& u32(size_t offset, uint32_t v) { return put(offset, v); }
  RecordBytes& u64(size_t offset, uint64_t v) { return put(offset, v); }
  RecordBytes& f32(size_t offset, float v) { return put(offset, v); }
  RecordBytes& f64(size_t offset, double v) { return put(offset, v); }

  template <typename T>
  static T read(const std::vector<uint8_t>& bytes, size_t offset) {
    T value;
    // Same bounds check as put. Copying allows offsets that are not aligned for T.
    memcpy(&value, &bytes.at(offset + sizeof(T) - 1) - (sizeof(T) - 1), sizeof(T));
    return value;
  }

  const std::vector<uint8_t>& bytes() const { return held_bytes; }

 private:
  std::vector<uint8_t> held_bytes;
};

#endif  // OMBRIX_TESTS_RECORD_BYTES_H
