#include <string.h>

#include <new>

#include "vx_loc_fw/log.h"
#include "vx_loc_fw/serial.h"

namespace vx_loc_fw {

namespace {
const char kTag[] = "MemoryStream";
}  // namespace

InMemoryStream* InMemoryStream::createInstance() {
  return new (std::nothrow) InMemoryStreamImpl();
}

InMemoryStream* InMemoryStream::createInstance(OutMemoryStream* source) {
  InMemoryStreamImpl* stream = new (std::nothrow) InMemoryStreamImpl();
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
  // Handing the stream its own bytes again (to rewind it, say) must neither
  // free them under the stream nor free them twice later: it keeps owning.
  if (newBuffer != buffer) releaseOwned();
  buffer = static_cast<const unsigned char*>(newBuffer);
  size = newSize;
  getCursor = 0;
  return 0;
}

int InMemoryStreamImpl::setBufferOwnership(void** newBuffer, unsigned int newSize) {
  int code = 0;
  if (newBuffer == nullptr) {
    code = 2;
  } else if (setBuffer(*newBuffer, newSize) != 0) {
    code = 3;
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
    code = 3;
  } else if (buffer == nullptr) {
    code = 4;
  } else if (count > size - getCursor) {
    // Compared with what is left, so a huge count cannot wrap past the end.
    code = 5;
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
    return 1;
  }
  getCursor = position;
  return 0;
}

}  // namespace vx_loc_fw
