// What pairing makes of a trace: the capture session a card belongs to,
// each exchange (a request with its answer and outcome), answers nobody got,
// and the sink that receives them as the trace streams past (each output
// mode of the field tools, the simulator's replay).
#ifndef OMBRIX_TRACE_TRACE_EXCHANGE_H
#define OMBRIX_TRACE_TRACE_EXCHANGE_H

#include <stdint.h>

#include "trace_card_decoder.h"
#include "trace_format.h"

namespace ombrix_trace {

// Bytes the pairer holds for an exchange: valid during the sink's call only.
class ByteView {
 public:
  ByteView() = default;
  ByteView(const uint8_t* bytes, uint32_t length) : bytes(bytes), length(length) {}
  const uint8_t* data() const { return bytes; }
  uint32_t size() const { return length; }
  bool empty() const { return length == 0; }

 private:
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
};

// A text the pairer holds, never null: valid during the sink's call only.
class TextView {
 public:
  TextView() = default;
  explicit TextView(const char* text) : text(text != nullptr ? text : "") {}
  const char* c_str() const { return text; }
  bool empty() const { return text[0] == '\0'; }

 private:
  const char* text = "";
};

// Why the pairer stopped waiting for a request before it closed.
enum GiveUp : uint32_t {
  kGiveUpNone = 0,
  // More requests were open at once than the pairer keeps
  // (kMaxOpenRequests, or their bytes kMaxOpenBytes): the oldest went.
  kGiveUpTooManyOpen = 1,
  // A later request of the session had the same sequence number before
  // this one closed, so the two can no longer be told apart.
  kGiveUpSeqReused = 2,
};

// The client hands an id's answer to the oldest request of that id still
// waiting. So once a request of an id timed out, its answer may still come
// and be taken by the next request of that id, whose own answer then goes
// to the one after it: from then on every answer of the id may be one
// request late, until an answer comes that nobody waits for. The trace
// cannot tell which it is; this says what the answer may be instead.
struct AnswerDoubt {
  // The call whose answer it may be; 0: no doubt.
  uint64_t earlier_call = 0;
  int64_t earlier_request_ns = 0;
  // The time-out since which answers of the id may be late, and when that
  // call was sent.
  uint64_t timed_out_call = 0;
  int64_t timed_out_request_ns = 0;
};

// What a stage between the pairer and a sink adds to an exchange (the field
// tools' comparison with a reference track). Declared by that stage; this
// module never reads it.
struct ExchangeExtra;

// A text a header card may lack: absent is not the same as empty. The
// pairer holds it: valid during the sink's call only.
class OptionalText {
 public:
  OptionalText() = default;
  explicit OptionalText(const char* text) : text(text) {}
  bool present() const { return text != nullptr; }
  const char* c_str() const { return text != nullptr ? text : ""; }

 private:
  const char* text = nullptr;
};

// A trace's random id, from a third-version header card; absent before.
// A value: a sink may keep it.
struct TraceId {
  bool present = false;
  uint8_t bytes[kTraceIdBytes] = {};
};

bool same_trace_id(const TraceId& a, const TraceId& b);

// Who wrote a trace, from a third-version header card; all absent before.
struct TraceIdentity {
  TraceId trace_id;
  OptionalText boot_id, process, label, build, firmware;
};

// The session a card belongs to: its header card's settings and clocks.
struct TraceSession {
  bool has_header = false;
  uint32_t version = 1;
  TextView library;
  uint32_t pid = 0;
  bool has_clocks = false;
  int64_t wall_ns = 0;
  int64_t boot_ns = 0;
  int32_t fix_setting = -1;
  uint64_t max_bytes = 0;
  uint32_t reason = 0;
  uint64_t offset = 0;  // of the header card
  TraceIdentity identity;
};

// Whether a header that opens next continues current: a rotation of the
// same process's capture, of the same trace id (or neither has one).
// Otherwise next begins a session of its own.
bool continues_session(const TraceSession& current, const TraceSession& next);

struct Exchange {
  uint64_t call = 0;  // from 1, the request's place among the trace's requests
  bool has_seq = false;
  uint64_t seq = 0;
  bool has_thread = false;
  uint32_t thread = 0;
  uint32_t id = 0;
  int64_t request_ns = 0;
  uint64_t request_offset = 0;
  uint64_t request_index = 0;  // the request card's place in the file, from 0
  ByteView request;
  bool answered = false;
  int64_t answer_ns = 0;
  uint64_t answer_offset = 0;
  int32_t status = 0;
  ByteView answer;
  // The answer is the record the outcome card carries (the client woke
  // another waiter than the answer card names, or none named it); answer_ns
  // is then the outcome's time.
  bool answer_from_outcome = false;
  // The thread the answer's card was written on (the modem's callback
  // thread, or the caller's own when the outcome card carried the record).
  bool has_answer_thread = false;
  uint32_t answer_thread = 0;
  bool has_outcome = false;
  uint32_t result = 0;
  int32_t send_rc = 0;
  TextView method;
  bool has_code = false;
  int32_t code = 0;
  // No answer came in time (whether or not an outcome was recorded).
  bool timed_out = false;
  // A second-version request whose outcome the trace does not hold.
  bool outcome_missing = false;
  // The pairer stopped waiting for it (a GiveUp): neither its answer nor
  // its outcome after that point is known.
  uint32_t given_up = kGiveUpNone;
  // Its answer came after a request of its id had timed out: it may be that
  // earlier request's.
  AnswerDoubt doubt;
  // The pairer's: valid during the sink's call only.
  const TraceSession* session = nullptr;
  // Set by a stage in front of the sink; null otherwise. Valid during the
  // sink's call only.
  const ExchangeExtra* extra = nullptr;
};

// An answer that completed no request: late (after its request's time-out)
// or unsolicited. When its card names a request (SEQ), someone waited for
// it, but that request is not open at this point of the trace: it was sent
// before the trace begins, or its outcome came first.
struct LateAnswer {
  const TraceCard* card;
  // The timed-out request of that id it is the late answer of: that request
  // timed out within kLateAnswerWindowNs before it, and no request of the
  // id was answered in between. 0 when nothing says so.
  uint64_t for_call;
  const TraceSession* session;
  // Otherwise: answers of the id may have been one request late since a
  // time-out, and this may be the answer of doubt.earlier_call.
  AnswerDoubt doubt;
};

class ExchangeSink {
 public:
  virtual ~ExchangeSink() {}
  // The time of the trace's first card, before anything else.
  virtual void first(int64_t time_ns) { (void)time_ns; }
  // Every card, before the pairer takes it (and so before what it closes,
  // such as the exchanges a new session's header flushes).
  virtual void card(const TraceCard& card) { (void)card; }
  virtual void header(const TraceSession& session) { (void)session; }
  virtual void exchange(const Exchange& exchange) = 0;
  virtual void lateAnswer(const LateAnswer& late) { (void)late; }
  // Events and error callbacks.
  virtual void callback(const TraceCard& card, const TraceSession& session) {
    (void)card;
    (void)session;
  }
  // The end of the trace: damage is null when it ended cleanly.
  virtual void end(uint64_t cards, const char* damage, uint64_t offset, bool torn) {
    (void)cards;
    (void)damage;
    (void)offset;
    (void)torn;
  }
};

}  // namespace ombrix_trace

#endif  // OMBRIX_TRACE_TRACE_EXCHANGE_H
