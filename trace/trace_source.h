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

// Reads ahead in chunks, so that a walk over many small cards costs a
// system call per chunk rather than two per card; without memory for the
// chunk it reads what it is asked for directly.
class TraceDescriptorSource : public TraceSource {
 public:
  TraceDescriptorSource(int fd, uint64_t from);
  ~TraceDescriptorSource() override;
  TraceDescriptorSource(const TraceDescriptorSource&) = delete;
  TraceDescriptorSource& operator=(const TraceDescriptorSource&) = delete;
  long read(uint8_t* into, size_t size) override;

 private:
  static const size_t kChunkBytes = 64 * 1024;
  long readAt(uint8_t* into, size_t size);

  int fd;
  uint64_t at;  // the file offset of the next byte not yet read ahead
  uint8_t* chunk;
  size_t chunk_start;
  size_t chunk_end;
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
