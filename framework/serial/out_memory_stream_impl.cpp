#include <stdint.h>
#include <string.h>

#include <new>

#include "base/nothrow_new.h"
#include "out_stream_room.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/serial.h"

namespace vx_loc_fw {

namespace {
const char kTag[] = "MemoryStream";

const int kExpandNothing = 2;
const int kExpandNoMemory = 3;  // also when the stream would pass 4 GiB
const int kAppendNoRoom = 2;
const int kAppendNullData = 3;
}  // namespace

MemoryStreamBase::~MemoryStreamBase() {}

OutMemoryStream* OutMemoryStream::createInstance() {
  return new (std::nothrow) NothrowHeap<OutMemoryStreamImpl>();
}

OutMemoryStreamImpl::OutMemoryStreamImpl() : buffer(nullptr), length(0), capacity(0) {}

OutMemoryStreamImpl::~OutMemoryStreamImpl() {
  delete[] buffer;
  buffer = nullptr;
  length = 0;
  capacity = 0;
}

unsigned int OutMemoryStreamImpl::getSize() const { return getPutCursor(); }

const void* OutMemoryStreamImpl::getBuffer() const { return buffer; }

void* OutMemoryStreamImpl::getWritableBuffer() { return buffer; }

unsigned int OutMemoryStreamImpl::getPutCursor() const { return length; }

int OutMemoryStreamImpl::expand(unsigned int size) {
  return OutStreamRoom::expand(this, size, OutStreamRoom::kStreamFirstBuffer);
}

int OutMemoryStreamImpl::append(const void* data, unsigned int size) {
  return OutStreamRoom::append(this, data, size, OutStreamRoom::kStreamFirstBuffer);
}

// The first buffer is small; appends below it share one allocation.
int OutStreamRoom::expand(OutMemoryStreamImpl* stream, unsigned int size, uint32_t first) {
  const uint32_t length = stream->length;
  const uint32_t capacity = stream->capacity;
  int code = 0;
  if (size == 0) {
    code = kExpandNothing;
  } else if (size < capacity - length) {
    return 0;
  } else if (size > UINT32_MAX - length) {
    // The stream's length is a 32-bit count: it cannot hold more.
    code = kExpandNoMemory;
  } else {
    uint32_t need = length + size;
    uint32_t grown;
    if (need < first) {
      grown = first;
    } else {
      uint32_t doubled = capacity <= UINT32_MAX / 2 ? capacity * 2 : UINT32_MAX;
      grown = need > doubled ? need : doubled;
    }
    // Array new: the bytes may pass to an InMemoryStream, which releases what
    // it owns with delete[] as it does a caller's setBufferOwnership array.
    unsigned char* larger = new (std::nothrow) unsigned char[grown];
    if (larger == nullptr) {
      code = kExpandNoMemory;
    } else {
      if (stream->buffer != nullptr) {
        memcpy(larger, stream->buffer, length);
        delete[] stream->buffer;
      }
      stream->buffer = larger;
      stream->capacity = grown;
      return 0;
    }
  }
  log_error(kTag, "expand error %d", code);
  return code;
}

int OutStreamRoom::append(OutMemoryStreamImpl* stream, const void* data, unsigned int size, uint32_t first) {
  // Most appends are a few bytes into room already there: copy them without
  // the call to expand, which would change nothing. data may be the stream's
  // own bytes, so the copy allows overlap.
  if (put(stream, data, size)) return 0;
  // The data may lie in the buffer that expand is about to replace (a copy of
  // what the stream holds appended to itself): the new buffer holds the same
  // bytes at the same offset, so the copy is taken from there, and never from
  // the released buffer (beyond the data, the room holds no bytes of the
  // stream's to keep). Compared as numbers, so that a pointer below the
  // buffer wraps to a large offset.
  const uintptr_t offset = reinterpret_cast<uintptr_t>(data) - reinterpret_cast<uintptr_t>(stream->buffer);
  const bool own = stream->buffer != nullptr && data != nullptr && offset < stream->capacity;
  int code = 0;
  if (data == nullptr && size != 0) {
    code = kAppendNullData;
  } else if (expand(stream, size, first) != 0) {
    code = kAppendNoRoom;
  } else {
    memmove(stream->buffer + stream->length, own ? stream->buffer + offset : data, size);
    stream->length += size;
    return 0;
  }
  log_error(kTag, "append error %d", code);
  return code;
}

void OutMemoryStreamImpl::truncate(unsigned int newLength) {
  if (newLength < length) length = newLength;
}

unsigned char* OutMemoryStreamImpl::releaseBuffer(unsigned int* size) {
  unsigned char* bytes = buffer;
  *size = length;
  buffer = nullptr;
  length = 0;
  capacity = 0;
  return bytes;
}

}  // namespace vx_loc_fw
