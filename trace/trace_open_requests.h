// The requests of a trace still open while it streams past: each one an
// exchange being built, with copies of the bytes its cards held. They are
// found by sequence number and, oldest first, among the open requests of
// their id and of the whole trace, each in constant time, so pairing stays
// linear whatever order or times the cards have.
//
// At most kMaxOpenRequests are open at once, and their bytes come to at most
// about kMaxOpenBytes: the pairer closes the oldest before it opens one more
// (a capture holds one open request per waiting thread, far fewer). The
// slots are taken once, at the first request, without throwing.
#ifndef OMBRIX_TRACE_TRACE_OPEN_REQUESTS_H
#define OMBRIX_TRACE_TRACE_OPEN_REQUESTS_H

#include <stdint.h>

#include "trace_exchange.h"
#include "trace_key_index.h"
#include "trace_owned_bytes.h"

namespace ombrix_trace {

struct OpenRequest {
  Exchange e;
  OwnedBytes request;
  OwnedBytes answer;
  OwnedBytes method;
  // A late answer was put down to it while it was still open (its outcome
  // card came after that answer's).
  bool late_answer_seen = false;
  uint32_t older, newer;        // among all open requests, in request order
  uint32_t id_older, id_newer;  // among the open requests of its line
};

class OpenRequests {
 public:
  static const uint32_t kMaxOpenRequests = 4096;
  static const uint64_t kMaxOpenBytes = 32u << 20;
  static const uint32_t kNone = UINT32_MAX;

  OpenRequests() = default;
  ~OpenRequests();
  OpenRequests(const OpenRequests&) = delete;
  OpenRequests& operator=(const OpenRequests&) = delete;

  // The slots and indexes; false when memory is exhausted.
  bool ready();
  uint32_t count() const { return open_count; }
  bool full() const { return open_count == kMaxOpenRequests; }
  bool overBudget() const { return held_bytes > kMaxOpenBytes; }

  // A slot for a new request, the newest of all and of its line (its id, and
  // whether it has a SEQ: first-version requests are matched by id alone).
  // Its exchange is reset; the caller fills it. Not when full.
  uint32_t open(uint32_t id, bool has_seq, uint64_t seq);
  OpenRequest& at(uint32_t slot) { return slots[slot]; }
  uint32_t oldest() const { return oldest_slot; }
  uint32_t oldestOf(uint32_t id, bool has_seq) const;
  uint32_t bySeq(uint64_t seq) const;
  // Stores bytes into one of the slot's buffers; false when memory is
  // exhausted.
  bool store(uint32_t slot, OwnedBytes OpenRequest::*buffer, const uint8_t* bytes, uint32_t size);
  void close(uint32_t slot);

 private:
  struct Line {
    uint32_t oldest, newest;
  };
  static uint64_t lineKey(uint32_t id, bool has_seq) { return (static_cast<uint64_t>(has_seq) << 32) | id; }

  OpenRequest* slots = nullptr;
  uint32_t* free_slots = nullptr;  // a stack
  uint32_t free_count = 0;
  Line* lines = nullptr;  // one per line with open requests, found by line_index
  uint32_t* free_lines = nullptr;
  uint32_t free_line_count = 0;
  KeyIndex line_index;
  KeyIndex seq_index;
  uint32_t open_count = 0;
  uint32_t oldest_slot = kNone;
  uint32_t newest_slot = kNone;
  uint64_t held_bytes = 0;
};

}  // namespace ombrix_trace

#endif  // OMBRIX_TRACE_TRACE_OPEN_REQUESTS_H
