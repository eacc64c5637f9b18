// What pairing makes of a trace: the capture session a card belongs to,
// each exchange (a request with its answer and outcome), answers nobody got,
// and the sink that receives them as the trace streams past (each output
// mode of the field tools, the simulator's replay).
#ifndef OMBRIX_TRACE_TRACE_EXCHANGE_H
#define OMBRIX_TRACE_TRACE_EXCHANGE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "trace_card_decoder.h"

namespace ombrix_trace {

// What a stage between the pairer and a sink adds to an exchange (the field
// tools' comparison with a reference track). Declared by that stage; this
// module never reads it.
struct ExchangeExtra;

// A text a header card may lack: absent is not the same as empty.
struct OptionalText {
  bool present = false;
  std::string text;
  // Takes a decoded card's text, null when the card lacks it.
  void take(const char* from) {
    present = from != nullptr;
    text = present ? from : "";
  }
};

// Who wrote a trace, from a third-version header card; all absent before.
struct TraceIdentity {
  bool has_trace_id = false;
  uint8_t trace_id[16] = {};
  OptionalText boot_id, process, label, build, firmware;
};

// The session a card belongs to: its header card's settings and clocks.
struct TraceSession {
  bool has_header = false;
  uint32_t version = 1;
  std::string library;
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
// same process's capture (and, where the headers carry one, the same trace
// id). Otherwise next begins a session of its own.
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
  std::vector<uint8_t> request;
  bool answered = false;
  int64_t answer_ns = 0;
  uint64_t answer_offset = 0;
  int32_t status = 0;
  std::vector<uint8_t> answer;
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
  std::string method;
  bool has_code = false;
  int32_t code = 0;
  // No answer came in time (whether or not an outcome was recorded).
  bool timed_out = false;
  // A second-version request whose outcome the trace does not hold.
  bool outcome_missing = false;
  // The pairer's: valid during the sink's call only.
  const TraceSession* session = nullptr;
  // Set by a stage in front of the sink; null otherwise. Valid during the
  // sink's call only.
  const ExchangeExtra* extra = nullptr;
};

// An answer that completed no request: late (after its request's time-out)
// or unsolicited.
struct LateAnswer {
  const TraceCard* card;
  uint64_t for_call;  // the timed-out request of that id it most likely answers; 0 none
  const TraceSession* session;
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
