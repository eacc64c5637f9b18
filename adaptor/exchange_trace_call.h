// The requests one native method sends, so that capture can close each with
// an outcome card carrying the code the method returns to Java. Lives on the
// method's stack; costs nothing while capture is off.
#ifndef OMBRIX_ADAPTOR_EXCHANGE_TRACE_CALL_H
#define OMBRIX_ADAPTOR_EXCHANGE_TRACE_CALL_H

#include <stdint.h>

#include "loc_service_messages.h"

namespace exchange_trace {

class Call {
 public:
  // method is the native method's name, a string that outlives the call.
  explicit Call(const char* method) : method(method), count(0) {}
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // Notes a captured request's send; seq 0 (not captured) is ignored.
  // received (size bytes) is the record the send received, null when it
  // received none; it is copied, so that the outcome carries it.
  void sent(uint64_t seq, uint32_t result, int32_t send_rc, const void* received, uint32_t size);

  // Writes the outcome of every noted request and returns code, so that a
  // method ends with "return call.returns(code);".
  int32_t returns(int32_t code);

  // The largest indication record a request is answered with.
  static constexpr uint32_t kMaxRecord = static_cast<uint32_t>(
      kBestPositionIndSize > kWwanPositionIndSize
          ? (kBestPositionIndSize > kStatusIndSize ? kBestPositionIndSize : kStatusIndSize)
          : (kWwanPositionIndSize > kStatusIndSize ? kWwanPositionIndSize : kStatusIndSize));

 private:
  // A native method sends at most two requests.
  static const int kMaxRequests = 2;
  struct Sent {
    uint64_t seq;
    uint32_t result;
    int32_t send_rc;
    uint32_t received_size;  // 0: the outcome carries no record
    uint8_t received[kMaxRecord];
  };
  const char* method;
  Sent requests[kMaxRequests];
  int count;
};

}  // namespace exchange_trace

#endif  // OMBRIX_ADAPTOR_EXCHANGE_TRACE_CALL_H
