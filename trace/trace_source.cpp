// The sources of trace bytes; see trace_source.h.
#include "trace_source.h"

#include <errno.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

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

long TraceDescriptorSource::read(uint8_t* into, size_t size) {
  for (;;) {
    const ssize_t got = pread(fd, into, bounded(size), static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    at += static_cast<uint64_t>(got);
    return static_cast<long>(got);
  }
}

long TraceMemorySource::read(uint8_t* into, size_t size) {
  const size_t n = bounded(size < left ? size : left);
  if (n > 0) memcpy(into, bytes, n);
  bytes += n;
  left -= n;
  return static_cast<long>(n);
}

}  // namespace ombrix_trace
