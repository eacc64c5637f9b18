// The requests waiting for their answers; see trace_waiting_requests.h.
#include "trace_waiting_requests.h"

namespace ombrix_trace {

void WaitingRequests::add(WaitingRequest* request) {
  request->answered = false;
  vx_loc_fw::PlainLock lock(&mutex);
  request->next = newest;
  newest = request;
}

uint64_t WaitingRequests::claim(uint32_t id, int64_t now_ns) {
  vx_loc_fw::PlainLock lock(&mutex);
  WaitingRequest* oldest = nullptr;
  for (WaitingRequest* r = newest; r != nullptr; r = r->next) {
    if (r->id == id && !r->answered && now_ns < r->deadline_ns) oldest = r;
  }
  if (oldest == nullptr) return 0;
  oldest->answered = true;
  return oldest->seq;
}

void WaitingRequests::remove(WaitingRequest* request, bool answered) {
  vx_loc_fw::PlainLock lock(&mutex);
  for (WaitingRequest** link = &newest; *link != nullptr; link = &(*link)->next) {
    if (*link == request) {
      *link = request->next;
      break;
    }
  }
  // Answered, yet no answer was claimed for it: two requests of its id
  // entered the client in the other order than they were registered here,
  // and an answer was claimed for the one still waiting on paper. Hand that
  // claim back, so the next answer counts as awaited by it.
  if (answered && !request->answered) {
    for (WaitingRequest* r = newest; r != nullptr; r = r->next) {
      if (r->id == request->id && r->answered) {
        r->answered = false;
        break;
      }
    }
  }
}

}  // namespace ombrix_trace
