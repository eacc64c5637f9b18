// The requests whose send has not returned, so that capture can tell which
// request an answer completed: the oldest request of the answer's id still
// waiting for it, which is the one the client hands an id's answer to. Each
// request lives on its sender's stack from before its send until the send
// returns. Safe from any thread; the lock is held only to walk or change the
// list, never across a call out.
#ifndef OMBRIX_TRACE_TRACE_WAITING_REQUESTS_H
#define OMBRIX_TRACE_TRACE_WAITING_REQUESTS_H

#include <stdint.h>

#include "base/plain_mutex.h"

namespace ombrix_trace {

struct WaitingRequest {
  uint32_t id;
  uint64_t seq;         // 0 when the request was not captured
  int64_t deadline_ns;  // monotonic clock: the send gives up after this
  bool answered;
  WaitingRequest* next;
};

class WaitingRequests {
 public:
  constexpr WaitingRequests() = default;
  WaitingRequests(const WaitingRequests&) = delete;
  WaitingRequests& operator=(const WaitingRequests&) = delete;

  // The request is on its way: it waits from now on.
  void add(WaitingRequest* request);
  // An answer of id came at now_ns: the SEQ of the oldest request of id
  // still waiting, now marked answered, or 0 when none waits (the answer is
  // late or unsolicited). A request whose deadline has passed waits no more,
  // though its send has yet to return.
  uint64_t claim(uint32_t id, int64_t now_ns);
  // Its send returned, answered or not: it waits no more.
  void remove(WaitingRequest* request, bool answered);

 private:
  vx_loc_fw::PlainMutex mutex;
  WaitingRequest* newest VX_GUARDED_BY(mutex) = nullptr;
};

}  // namespace ombrix_trace

#endif  // OMBRIX_TRACE_TRACE_WAITING_REQUESTS_H
