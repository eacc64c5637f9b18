// The sources of trace bytes; see trace_source.h.
#include "trace_source.h"

#include <errno.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include "base/nothrow_new.h"

namespace ombrix_trace {

namespace {

// One read never asks for more than a long can count.
size_t bounded(size_t size) { return size > static_cast<size_t>(LONG_MAX) ? static_cast<size_t>(LONG_MAX) : size; }

}  // namespace

long TraceStreamSource::read(uint8_t* into, size_t size) {
  const size_t got = fread(into, 1, bounded(size), in);
  if (got == 0 && ferror(in)) {
    if (errno == 0) errno = EIO;
    return -1;
  }
  return static_cast<long>(got);
}

TraceDescriptorSource::TraceDescriptorSource(int fd, uint64_t from)
    : fd(fd), at(from), chunk(vx_loc_fw::nothrow_new_array<uint8_t>(kChunkBytes)), chunk_start(0), chunk_end(0) {}

TraceDescriptorSource::~TraceDescriptorSource() { vx_loc_fw::nothrow_delete_array(chunk); }

long TraceDescriptorSource::readAt(uint8_t* into, size_t size) {
  for (;;) {
    const ssize_t got = pread(fd, into, bounded(size), static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    at += static_cast<uint64_t>(got);
    return static_cast<long>(got);
  }
}

long TraceDescriptorSource::read(uint8_t* into, size_t size) {
  if (chunk == nullptr) return readAt(into, size);
  if (chunk_start == chunk_end) {
    // A request as large as a chunk goes straight to its destination.
    if (size >= kChunkBytes) return readAt(into, size);
    const long got = readAt(chunk, kChunkBytes);
    if (got <= 0) return got;
    chunk_start = 0;
    chunk_end = static_cast<size_t>(got);
  }
  const size_t n = bounded(size < chunk_end - chunk_start ? size : chunk_end - chunk_start);
  memcpy(into, chunk + chunk_start, n);
  chunk_start += n;
  return static_cast<long>(n);
}

long TraceMemorySource::read(uint8_t* into, size_t size) {
  const size_t n = bounded(size < left ? size : left);
  if (n > 0) memcpy(into, bytes, n);
  bytes += n;
  left -= n;
  return static_cast<long>(n);
}

}  // namespace ombrix_trace
