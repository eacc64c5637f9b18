// InStreamRoom: an input stream of the library's own seen from inside, for
// the reader that made it. A get reads the stream's bytes and size and
// leaves its get cursor; through the interface each is a call through the
// virtual table and, the members being exported, the linkage table, which
// together cost a get of a small card a tenth of its time.
#ifndef VX_LOC_FW_SERIAL_IN_STREAM_ROOM_H
#define VX_LOC_FW_SERIAL_IN_STREAM_ROOM_H

#include <stdint.h>

#include "vx_loc_fw/serial.h"

namespace vx_loc_fw {

struct VX_LOC_FW_HIDDEN InStreamRoom {
  static const unsigned char* bytes(const InMemoryStreamImpl* stream) { return stream->buffer; }
  static uint32_t size(const InMemoryStreamImpl* stream) { return stream->size; }
  // InMemoryStreamImpl::setGetCursor of a position within the bytes, which
  // always succeeds.
  static void set_get_cursor(InMemoryStreamImpl* stream, uint32_t position) { stream->getCursor = position; }
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_SERIAL_IN_STREAM_ROOM_H
