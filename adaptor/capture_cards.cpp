// Capture's cards; see capture_cards.h.
#include "capture_cards.h"

#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "kel_fix_type.h"
#include "trace_format.h"

namespace exchange_trace {

namespace {

// The library's version, as the project's build declares it (a test holds
// the two together).
const char kLibraryVersion[] = "1.0.0";

const int64_t kNsPerSecond = 1000000000;

int64_t clock_ns(clockid_t clock) {
  timespec now = {0, 0};
  clock_gettime(clock, &now);
  return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

uint32_t thread_id() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

// The fields every event's card has.
ombrix_trace::TraceCardFields event_fields(uint32_t kind) {
  ombrix_trace::TraceCardFields f;
  f.kind = kind;
  f.time_ns = clock_ns(CLOCK_BOOTTIME);
  f.has_thread = true;
  f.thread = thread_id();
  return f;
}

// A text of the identity, null when the platform gave none.
const char* present(const char* text) { return text[0] != '\0' ? text : nullptr; }

}  // namespace

bool header_card(uint32_t reason, uint64_t cap, const CaptureIdentity& identity, ombrix_trace::EncodedTraceCard* out) {
  ombrix_trace::TraceHeaderFields f;
  f.time_ns = clock_ns(CLOCK_BOOTTIME);
  // The two clocks read together, so that every card's time maps to logcat's.
  f.wall_ns = clock_ns(CLOCK_REALTIME);
  f.boot_ns = clock_ns(CLOCK_BOOTTIME);
  f.thread = thread_id();
  f.library = kLibraryVersion;
  f.pid = static_cast<uint32_t>(getpid());
  f.fix_setting = kel_fix_type_in_force();
  f.max_bytes = cap;
  f.reason = reason;
  f.trace_id = identity.has_trace_id ? identity.trace_id : nullptr;
  f.boot_id = present(identity.boot_id);
  f.process = present(identity.process);
  f.label = present(identity.label);
  f.build = present(identity.build);
  f.firmware = present(identity.firmware);
  return ombrix_trace::encode_trace_header(f, out);
}

bool request_card(uint32_t id, uint64_t seq, const void* payload, uint32_t size, ombrix_trace::EncodedTraceCard* out) {
  ombrix_trace::TraceCardFields f = event_fields(kTraceRequest);
  f.has_id = true;
  f.id = id;
  f.bytes = payload;
  f.size = size;
  f.has_seq = true;
  f.seq = seq;
  return ombrix_trace::encode_trace_card(f, out);
}

bool answer_card(uint32_t id, uint64_t seq, const void* record, uint32_t size, ombrix_trace::EncodedTraceCard* out) {
  ombrix_trace::TraceCardFields f = event_fields(kTraceAnswer);
  f.has_id = true;
  f.id = id;
  f.bytes = record;
  f.size = record != nullptr ? size : 0;
  f.has_status = true;
  // The record's first word is its status.
  if (record != nullptr) memcpy(&f.status, record, sizeof f.status);
  f.has_waiting = true;
  f.waiting = seq != 0;
  f.has_seq = seq != 0;
  f.seq = seq;
  return ombrix_trace::encode_trace_card(f, out);
}

bool outcome_card(uint64_t seq, uint32_t result, int32_t send_rc, const char* method, int32_t code,
                  const void* received, uint32_t size, ombrix_trace::EncodedTraceCard* out) {
  ombrix_trace::TraceCardFields f = event_fields(kTraceOutcome);
  f.bytes = received;
  f.size = size;
  f.has_seq = true;
  f.seq = seq;
  f.has_result = true;
  f.result = result;
  f.has_send_rc = true;
  f.send_rc = send_rc;
  f.method = method;
  f.has_code = true;
  f.code = code;
  return ombrix_trace::encode_trace_card(f, out);
}

bool event_card(uint32_t id, ombrix_trace::EncodedTraceCard* out) {
  ombrix_trace::TraceCardFields f = event_fields(kTraceEvent);
  f.has_id = true;
  f.id = id;
  return ombrix_trace::encode_trace_card(f, out);
}

bool error_card(int32_t error, ombrix_trace::EncodedTraceCard* out) {
  ombrix_trace::TraceCardFields f = event_fields(kTraceError);
  f.has_error = true;
  f.error = error;
  return ombrix_trace::encode_trace_card(f, out);
}

}  // namespace exchange_trace
