// Little-endian loads and stores of the postcard wire's 16-, 32- and 64-bit
// numbers. They go byte by byte, so a number may lie at any offset and the
// host's own byte order does not matter; compilers turn each into a single
// load or store where the target allows it.
#ifndef VX_LOC_FW_SERIAL_BYTE_ORDER_H
#define VX_LOC_FW_SERIAL_BYTE_ORDER_H

#include <stdint.h>

namespace vx_loc_fw {

inline uint16_t load_le16(const unsigned char* in) {
  return static_cast<uint16_t>(in[0] | (in[1] << 8));
}

inline uint32_t load_le32(const unsigned char* in) {
  return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
         (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
}

inline uint64_t load_le64(const unsigned char* in) {
  return static_cast<uint64_t>(load_le32(in)) | (static_cast<uint64_t>(load_le32(in + 4)) << 32);
}

inline void store_le16(unsigned char* out, uint16_t value) {
  out[0] = static_cast<unsigned char>(value);
  out[1] = static_cast<unsigned char>(value >> 8);
}

inline void store_le32(unsigned char* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_SERIAL_BYTE_ORDER_H
