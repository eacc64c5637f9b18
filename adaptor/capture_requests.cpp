// The requests in flight: each captured request is numbered and registered
// before its card is handed over and before its send, so that the answer
// card can name the request it completed (trace_waiting_requests.h), and
// unregistered when its send returns. See exchange_trace.h.
#include <time.h>

#include <atomic>

#include "capture_cards.h"
#include "capture_output.h"
#include "exchange_trace.h"
#include "trace_format.h"
#include "trace_waiting_requests.h"

namespace exchange_trace {
namespace {

const int64_t kNsPerSecond = 1000000000;
const int64_t kNsPerMs = 1000000;

// Numbers the captured requests of the process, from 1; 0 is "not captured".
std::atomic<uint64_t> next_seq{1};

ombrix_trace::WaitingRequests waiting;

int64_t monotonic_ns() {
  timespec now = {0, 0};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

}  // namespace

void request_sent(InFlight* request, const void* payload, uint32_t size, uint32_t timeout_ms) {
  request->seq = 0;
  if (!capturing()) return;
  request->seq = next_seq.fetch_add(1, std::memory_order_relaxed);
  request->deadline_ns = monotonic_ns() + static_cast<int64_t>(timeout_ms) * kNsPerMs;
  waiting.add(request);
  ombrix_trace::EncodedTraceCard card;
  if (request_card(request->id, request->seq, payload, size, &card)) append_card(card);
}

uint32_t request_returned(InFlight* request, int rc) {
  if (request->seq == 0) return rc == 0 ? kTraceResultAnswered : kTraceResultFailed;
  const int64_t now = monotonic_ns();
  waiting.remove(request, rc == 0);
  if (rc == 0) return kTraceResultAnswered;
  return now >= request->deadline_ns ? kTraceResultTimedOut : kTraceResultFailed;
}

ArrivedAnswer answer_arrived(uint32_t id, const void* record) {
  ArrivedAnswer answer = {capturing(), id, 0, 0};
  if (!answer.captured) return answer;
  answer.time_ns = event_time_ns();
  // A null record reaches no request.
  if (record != nullptr) answer.seq = waiting.claim(id, monotonic_ns());
  return answer;
}

void answer_delivered(const ArrivedAnswer& answer, const void* record) {
  if (!answer.captured) return;
  ombrix_trace::EncodedTraceCard card;
  if (answer_card(answer.id, answer.seq, answer.time_ns, record, answer_size(answer.id), &card)) append_card(card);
}

}  // namespace exchange_trace
