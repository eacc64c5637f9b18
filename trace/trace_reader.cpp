// The streaming trace reader; see trace_reader.h.
#include "trace_reader.h"

#include <errno.h>
#include <string.h>

#include "base/nothrow_new.h"
#include "serial/serial_internal.h"
#include "trace_format.h"
#include "vx_loc_fw/serial.h"

namespace ombrix_trace {

namespace {

const uint32_t kLengthWordSize = vx_loc_fw::kPostcardLengthWordSize;

}  // namespace

TraceReader::TraceReader(TraceSource* source)
    : source(source),
      buffer(nullptr),
      capacity(0),
      offset(0),
      index(0),
      reason(nullptr),
      damage_offset(0),
      torn_end(false),
      read_error(false),
      read_errno(0),
      newer_version(0) {}

TraceReader::~TraceReader() { vx_loc_fw::nothrow_delete_array(buffer); }

int TraceReader::fail(const char* why, bool torn) {
  reason = why;
  damage_offset = offset;
  torn_end = torn;
  return -1;
}

size_t TraceReader::fill(uint8_t* into, size_t want) {
  size_t got = 0;
  while (got < want) {
    const long n = source->read(into + got, want - got);
    if (n < 0) {
      read_error = true;
      read_errno = errno;
      break;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

int TraceReader::next(TraceCard* card) {
  if (reason != nullptr) return -1;
  uint8_t word[kLengthWordSize];
  const size_t got = fill(word, sizeof word);
  if (read_error) return fail(strerror(read_errno), false);
  if (got == 0) return 0;
  if (got < sizeof word) return fail("the last card is cut short", true);
  const uint32_t length = vx_loc_fw::load_le32(word);
  if (length == 0) return fail("length word 0", false);
  if (length > kTraceLargestCardBytes - kLengthWordSize) return fail("length word larger than any trace card", false);
  const uint32_t whole = length + kLengthWordSize;
  if (capacity < whole) {
    uint8_t* grown = vx_loc_fw::nothrow_new_array<uint8_t>(whole);
    if (grown == nullptr) {
      out_of_memory = true;
      return fail("out of memory", false);
    }
    vx_loc_fw::nothrow_delete_array(buffer);
    buffer = grown;
    capacity = whole;
  }
  memcpy(buffer, word, sizeof word);
  const size_t body = fill(buffer + kLengthWordSize, length);
  if (read_error) return fail(strerror(read_errno), false);
  if (body < length) return fail("the last card is cut short", true);
  card->index = index;
  card->offset = offset;
  const char* why = nullptr;
  if (!decode_trace_card(buffer, whole, card, &why)) return fail(why, false);
  if (card->kind == kTraceHeader && card->version > kTraceFormatVersion) {
    newer_version = card->version;
    return fail("a header of a newer trace format version", false);
  }
  offset += whole;
  ++index;
  return 1;
}

}  // namespace ombrix_trace
