#include "exchange_trace_call.h"

#include "exchange_trace.h"

namespace exchange_trace {

void Call::sent(uint64_t seq, uint32_t result, int32_t send_rc) {
  if (seq == 0 || count == kMaxRequests) return;
  requests[count] = Sent{seq, result, send_rc};
  ++count;
}

int32_t Call::returns(int32_t code) {
  for (int i = 0; i < count; ++i) {
    request_outcome(requests[i].seq, requests[i].result, requests[i].send_rc, method, code);
  }
  count = 0;
  return code;
}

}  // namespace exchange_trace
