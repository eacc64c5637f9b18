// OutStreamRoom: an output stream seen from inside, for the postcard writer.
// It tells the data and the free room behind them, so that a field's bytes
// go there without a call per piece, and it holds the stream's one growth
// rule with the size of the first buffer as a parameter: a plain stream
// starts at 64 bytes, a writer's stream at the size of a typical card, and
// both grow the same way from there.
#ifndef VX_LOC_FW_SERIAL_OUT_STREAM_ROOM_H
#define VX_LOC_FW_SERIAL_OUT_STREAM_ROOM_H

#include <stdint.h>
#include <string.h>

#include "vx_loc_fw/serial.h"

namespace vx_loc_fw {

struct VX_LOC_FW_HIDDEN OutStreamRoom {
  // The first buffer of a stream made by OutMemoryStream::createInstance.
  static const uint32_t kStreamFirstBuffer = 64;

  static uint32_t length(const OutMemoryStreamImpl* stream) { return stream->length; }
  static const unsigned char* buffer(const OutMemoryStreamImpl* stream) { return stream->buffer; }

  // The next size bytes of the room, counted as written, when the stream's
  // own appends of them would not grow it; null otherwise.
  static unsigned char* take(OutMemoryStreamImpl* stream, uint64_t size) {
    if (size == 0 || size >= stream->capacity - stream->length) return nullptr;
    unsigned char* at = stream->buffer + stream->length;
    stream->length += static_cast<uint32_t>(size);
    return at;
  }

  // OutMemoryStreamImpl::append where it copies into room already there;
  // false where append would do more (grow, or refuse).
  static bool put(OutMemoryStreamImpl* stream, const void* data, uint32_t size) {
    if (data == nullptr || size == 0 || size >= stream->capacity - stream->length) return false;
    memmove(stream->buffer + stream->length, data, size);
    stream->length += size;
    return true;
  }

  // OutMemoryStreamImpl::expand and append, whose buffer, when the stream
  // has none yet, is at least first bytes. Same codes and log lines.
  static int expand(OutMemoryStreamImpl* stream, unsigned int size, uint32_t first);
  static int append(OutMemoryStreamImpl* stream, const void* data, unsigned int size, uint32_t first);
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_SERIAL_OUT_STREAM_ROOM_H
