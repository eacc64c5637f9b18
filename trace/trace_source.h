// Where a trace reader's bytes come from: a stdio stream, a file descriptor
// read from a given offset on (without moving its file position), or bytes
// in memory. Each reads what it is asked for or less, in order.
#ifndef OMBRIX_TRACE_TRACE_SOURCE_H
#define OMBRIX_TRACE_TRACE_SOURCE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

namespace ombrix_trace {

class TraceSource {
 public:
  virtual ~TraceSource() {}
  // Up to size bytes into into: how many, 0 at the end, -1 when reading
  // failed (errno says why).
  virtual long read(uint8_t* into, size_t size) = 0;
};

class TraceStreamSource : public TraceSource {
 public:
  explicit TraceStreamSource(FILE* in) : in(in) {}
  long read(uint8_t* into, size_t size) override;

 private:
  FILE* in;
};

class TraceDescriptorSource : public TraceSource {
 public:
  TraceDescriptorSource(int fd, uint64_t from) : fd(fd), at(from) {}
  long read(uint8_t* into, size_t size) override;

 private:
  int fd;
  uint64_t at;
};

class TraceMemorySource : public TraceSource {
 public:
  TraceMemorySource(const uint8_t* bytes, size_t size) : bytes(bytes), left(size) {}
  long read(uint8_t* into, size_t size) override;

 private:
  const uint8_t* bytes;
  size_t left;
};

}  // namespace ombrix_trace

#endif  // OMBRIX_TRACE_TRACE_SOURCE_H
