#include <stdint.h>
#include <string.h>

#include <new>

#include "base/nothrow_new.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/serial.h"

namespace vx_loc_fw {

namespace {
const char kTag[] = "MemoryStream";

const int kSetBufferInsideOwned = 2;
const int kOwnershipNullBuffer = 2;
const int kOwnershipRefused = 3;
const int kExtractNothing = 3;
const int kExtractNoBuffer = 4;
const int kExtractPastEnd = 5;
const int kCursorPastEnd = 1;

// True when the count bytes at p share a byte with the size bytes at base.
// Compared as numbers, so that the distance from the later start wraps to a
// large value when it is the earlier one.
bool overlaps(const void* p, unsigned int count, const void* base, unsigned int size) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  const uintptr_t b = reinterpret_cast<uintptr_t>(base);
  return a - b < size || (count != 0 && b - a < count);
}
}  // namespace

InMemoryStream* InMemoryStream::createInstance() {
  return new (std::nothrow) NothrowHeap<InMemoryStreamImpl>();
}

InMemoryStream* InMemoryStream::createInstance(OutMemoryStream* source) {
  InMemoryStreamImpl* stream = new (std::nothrow) NothrowHeap<InMemoryStreamImpl>();
  if (stream != nullptr && source != nullptr) {
    // Output streams come only from OutMemoryStream::createInstance.
    stream->takeOver(static_cast<OutMemoryStreamImpl*>(source));
  }
  return stream;
}

InMemoryStreamImpl::InMemoryStreamImpl() : owns(false), buffer(nullptr), getCursor(0), size(0) {}

InMemoryStreamImpl::~InMemoryStreamImpl() {
  releaseOwned();
  buffer = nullptr;
  getCursor = 0;
  size = 0;
}

void InMemoryStreamImpl::releaseOwned() {
  if (owns) delete[] buffer;
  owns = false;
}

void InMemoryStreamImpl::takeOver(OutMemoryStreamImpl* source) {
  unsigned int taken = 0;
  unsigned char* bytes = source->releaseBuffer(&taken);
  releaseOwned();
  owns = true;
  buffer = bytes;
  size = taken;
  getCursor = 0;
}

unsigned int InMemoryStreamImpl::getSize() const { return getBufferSize(); }

const void* InMemoryStreamImpl::getBuffer() const { return buffer; }

unsigned int InMemoryStreamImpl::getBufferSize() const { return size; }

unsigned int InMemoryStreamImpl::getGetCursor() const { return getCursor; }

int InMemoryStreamImpl::setBuffer(const void* newBuffer, unsigned int newSize) {
  if (owns && buffer != nullptr && overlaps(newBuffer, newSize, buffer, size)) {
    // Bytes inside the owned buffer would be freed under the stream. Handed
    // its own start again (to rewind it, or to read fewer bytes), it keeps
    // owning; anything else inside cannot be kept alive and is refused.
    if (newBuffer != buffer || newSize > size) {
      log_error(kTag, "setBuffer failed %d", kSetBufferInsideOwned);
      return kSetBufferInsideOwned;
    }
  } else {
    releaseOwned();
  }
  buffer = static_cast<const unsigned char*>(newBuffer);
  size = newSize;
  getCursor = 0;
  return 0;
}

int InMemoryStreamImpl::setBufferOwnership(void** newBuffer, unsigned int newSize) {
  int code = 0;
  if (newBuffer == nullptr) {
    code = kOwnershipNullBuffer;
  } else if (setBuffer(*newBuffer, newSize) != 0) {
    code = kOwnershipRefused;
  } else {
    *newBuffer = nullptr;
    owns = true;
    return 0;
  }
  log_error(kTag, "setBufferOwnership failed %d", code);
  return code;
}

int InMemoryStreamImpl::extract(void* destination, unsigned int count) {
  int code = 0;
  if (count == 0) {
    code = kExtractNothing;
  } else if (buffer == nullptr) {
    code = kExtractNoBuffer;
  } else if (count > size - getCursor) {
    // Compared with what is left, so a huge count cannot wrap past the end.
    code = kExtractPastEnd;
  } else {
    if (destination != nullptr) memcpy(destination, buffer + getCursor, count);
    getCursor += count;
    return 0;
  }
  log_error(kTag, "extract error %d", code);
  return code;
}

int InMemoryStreamImpl::setGetCursor(unsigned int position) {
  if (position > size) {
    log_error(kTag, "setGetCursor range error");
    return kCursorPastEnd;
  }
  getCursor = position;
  return 0;
}

}  // namespace vx_loc_fw
