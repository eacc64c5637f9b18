// Reads a trace file card by card with the framework's postcard reader, for
// tests of what capture writes: every field of both format versions, and
// whether the file ends on a whole card.
#ifndef OMBRIX_TESTS_TRACE_READ_CARDS_H
#define OMBRIX_TESTS_TRACE_READ_CARDS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "exchange_trace_format.h"
#include "vx_loc_fw/serial.h"

namespace trace_test {

// One card; has_* tells whether an optional field was present.
struct ReadCard {
  uint32_t kind = 0;
  uint32_t id = 0;
  bool has_id = false;
  uint64_t seq = 0;
  bool has_seq = false;
  uint32_t thread = 0;
  bool has_thread = false;
  bool has_time = false;
  std::vector<uint8_t> bytes;
  int32_t status = 0;
  bool waiting = false;
  bool has_waiting = false;
  int32_t error = 0;
  // Outcome cards.
  uint32_t result = 0;
  int32_t send_rc = 0;
  std::string method;
  int32_t code = 0;
  bool has_code = false;
  // Header cards.
  uint32_t version = 0;
  std::string library;
  uint32_t pid = 0;
  int64_t wall_ns = 0;
  int64_t boot_ns = 0;
  int32_t fix_setting = 0;
  uint64_t max_bytes = 0;
  uint32_t reason = 0;
};

struct ReadTrace {
  std::vector<ReadCard> cards;
  // Bytes left after the last whole card, or a card the reader refused.
  bool torn = false;
};

inline ReadCard read_card(vx_loc_fw::InPostcard* in) {
  ReadCard c;
  unsigned int u = 0;
  int i = 0;
  unsigned long long u64 = 0;
  long long i64 = 0;
  const char* text = nullptr;
  const void* data = nullptr;
  unsigned int size = 0;
  bool flag = false;
  vx_loc_fw::InPostcard* time = nullptr;
  if (in->getUInt32(kTraceFieldKind, u) == 0) c.kind = u;
  if ((c.has_id = in->getUInt32(kTraceFieldId, u) == 0)) c.id = u;
  if ((c.has_seq = in->getUInt64(kTraceFieldSeq, u64) == 0)) c.seq = u64;
  if ((c.has_thread = in->getUInt32(kTraceFieldThread, u) == 0)) c.thread = u;
  if ((c.has_time = in->getCard(kTraceFieldTime, &time, 0) == 0)) delete time;
  if (in->getBlob(kTraceFieldBytes, &data, &size) == 0) {
    c.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  }
  if (in->getInt32(kTraceFieldStatus, i) == 0) c.status = i;
  if ((c.has_waiting = in->getBool(kTraceFieldWaiting, flag) == 0)) c.waiting = flag;
  if (in->getInt32(kTraceFieldError, i) == 0) c.error = i;
  if (in->getUInt32(kTraceFieldResult, u) == 0) c.result = u;
  if (in->getInt32(kTraceFieldSendRc, i) == 0) c.send_rc = i;
  if (in->getString(kTraceFieldMethod, &text) == 0) c.method = text;
  if ((c.has_code = in->getInt32(kTraceFieldCode, i) == 0)) c.code = i;
  if (in->getUInt32(kTraceFieldVersion, u) == 0) c.version = u;
  if (in->getString(kTraceFieldLibrary, &text) == 0) c.library = text;
  if (in->getUInt32(kTraceFieldPid, u) == 0) c.pid = u;
  if (in->getInt64(kTraceFieldWallNs, i64) == 0) c.wall_ns = i64;
  if (in->getInt64(kTraceFieldBootNs, i64) == 0) c.boot_ns = i64;
  if (in->getInt32(kTraceFieldFixSetting, i) == 0) c.fix_setting = i;
  if (in->getUInt64(kTraceFieldMaxBytes, u64) == 0) c.max_bytes = u64;
  if (in->getUInt32(kTraceFieldReason, u) == 0) c.reason = u;
  return c;
}

inline ReadTrace read_trace(const std::vector<uint8_t>& file) {
  ReadTrace trace;
  size_t offset = 0;
  while (offset < file.size()) {
    const size_t left = file.size() - offset;
    const uint8_t* at = file.data() + offset;
    if (left < 4) break;
    const size_t length = at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<size_t>(at[3]) << 24);
    if (length > left - 4) break;
    vx_loc_fw::InPostcard* in = vx_loc_fw::InPostcard::createInstance();
    if (in == nullptr || in->init(at, static_cast<unsigned int>(length + 4)) != 0) {
      delete in;
      break;
    }
    trace.cards.push_back(read_card(in));
    delete in;
    offset += length + 4;
  }
  trace.torn = offset != file.size();
  return trace;
}

// The cards of one kind.
inline std::vector<ReadCard> of_kind(const ReadTrace& trace, uint32_t kind) {
  std::vector<ReadCard> cards;
  for (const ReadCard& c : trace.cards) {
    if (c.kind == kind) cards.push_back(c);
  }
  return cards;
}

}  // namespace trace_test

#endif  // OMBRIX_TESTS_TRACE_READ_CARDS_H
