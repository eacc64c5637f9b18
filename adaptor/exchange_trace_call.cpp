#include "exchange_trace_call.h"

#include <string.h>

#include "exchange_trace.h"

namespace exchange_trace {

void Call::sent(uint64_t seq, uint32_t result, int32_t send_rc, const void* received, uint32_t size) {
  if (seq == 0 || count == kMaxRequests) return;
  Sent& s = requests[count];
  s.seq = seq;
  s.result = result;
  s.send_rc = send_rc;
  s.received_size = received != nullptr && size <= kMaxRecord ? size : 0;
  if (s.received_size > 0) memcpy(s.received, received, s.received_size);
  ++count;
}

int32_t Call::returns(int32_t code) {
  for (int i = 0; i < count; ++i) {
    const Sent& s = requests[i];
    request_outcome(s.seq, s.result, s.send_rc, method, code, s.received_size > 0 ? s.received : nullptr,
                    s.received_size);
  }
  count = 0;
  return code;
}

}  // namespace exchange_trace
