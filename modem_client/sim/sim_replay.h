// Replay of a captured modem exchange: the requests of a trace with the
// answers the trace pairs with them, and the order in which the simulator
// hands them out. The trace is read once, card by card, by the trace
// module's reader and paired by its pairer (trace_pairing.h), so a request
// is answered with the record its outcome carries, else the last answer
// naming its SEQ, or in a first-version trace the first answer of its id
// before the request's time-out, after the delay the trace shows between the
// two. A request with no such answer is not answered (the caller times out,
// as it did when the trace was taken); a late answer is nobody's.
//
// Each recorded thread's requests are replayed in that thread's own order: a
// live thread is bound, at its first request, to the first recorded thread
// not yet bound whose next request has the same id, and from then on each of
// its requests must be that recorded thread's next one. A trace without
// thread ids (the first format version) is one order shared by every caller.
// Events and error callbacks are played at their offsets from the first card.
// Building the plan is linear in the trace, and each request costs O(1)
// expected once it is built, however many threads the trace records.
#ifndef OMBRIX_MODEM_SIM_SIM_REPLAY_H
#define OMBRIX_MODEM_SIM_SIM_REPLAY_H

#include <stddef.h>
#include <stdint.h>

#include "trace_key_index.h"

namespace ombrix_trace {
class TraceSource;
}

// The record a replayed request is answered with.
struct ReplayAnswer {
  const uint8_t* bytes;  // the plan's copy
  uint32_t size;
  int32_t status;
};

// An event or error callback of the trace.
struct ReplayEvent {
  uint32_t kind;  // kTraceEvent or kTraceError
  uint32_t id;
  int32_t error;
  int64_t offsetNs;  // from the trace's first card
};

class ReplayPlan {
 public:
  ReplayPlan();
  ~ReplayPlan();
  ReplayPlan(const ReplayPlan&) = delete;
  ReplayPlan& operator=(const ReplayPlan&) = delete;

  // The trace's bytes. 0 every card read; 1 the whole cards before damage
  // were kept and why names the damage ("card 3 at offset 120: ..."); -1
  // nothing kept, why says why.
  int parse(const uint8_t* data, size_t size, char* why, size_t whySize);
  // Reads and parses a file: only a regular file no larger than the largest
  // cap capture accepts, opened without following a link and without
  // waiting on a FIFO. why names the file as well.
  int load(const char* path, char* why, size_t whySize);

  // The whole cards read, the requests among them, and the recorded threads
  // with requests (a first-version trace has one).
  size_t cardCount() const { return card_count; }
  size_t requestCount() const { return request_count; }
  size_t threadCount() const { return thread_count; }

  // What to do with a request of id from the live thread caller: 0 with the
  // answer to play (null when the trace holds none, so the request is left
  // unanswered) and its delay; or -1 when that thread's next recorded request
  // is another one (expectedId is then its id, or 0 when no further request
  // is recorded for it) and *cardIndex names it.
  int nextRequest(uint64_t caller, uint32_t id, const ReplayAnswer** answer, int64_t* delayNs, uint32_t* expectedId,
                  uint32_t* cardIndex);
  // As above, for a trace replayed from one thread.
  int nextRequest(uint32_t id, const ReplayAnswer** answer, int64_t* delayNs, uint32_t* expectedId,
                  uint32_t* cardIndex) {
    return nextRequest(0, id, answer, delayNs, expectedId, cardIndex);
  }
  // The trace's events and error callbacks in order: the one at *from or
  // after; *from moves past it. Start with *from = 0 and call until it
  // returns false.
  bool nextEvent(size_t* from, const ReplayEvent** event) const;

 private:
  static const size_t kNone = static_cast<size_t>(-1);
  struct Request {
    bool hasThread;
    uint32_t thread;
    uint32_t id;
    uint32_t cardIndex;
    size_t answer;  // into answers, kNone when unanswered
    int64_t delayNs;
    size_t nextOfThread;
  };
  struct RecordedThread {
    bool hasThread;
    uint32_t thread;
    size_t next;  // its next request to replay, kNone when done
    size_t last;  // while linking: its latest request
    bool bound;
    uint64_t caller;
    // The next thread, in the order of their first requests, that is not
    // bound yet and begins with the same id; kNone for none.
    size_t nextUnboundOfId;
  };
  class Builder;
  friend class Builder;

  int build(ombrix_trace::TraceSource* source, char* why, size_t whySize);
  bool link(char* why, size_t whySize);
  RecordedThread* threadOf(const Request& request);
  // The first unbound thread whose first request has id, now bound to
  // caller; null when there is none.
  RecordedThread* bind(uint64_t caller, uint32_t id);
  void clear();

  Request* requests;
  size_t request_count;
  size_t request_capacity;
  ReplayAnswer* answers;
  size_t answer_count;
  size_t answer_capacity;
  ReplayEvent* events;
  size_t event_count;
  size_t event_capacity;
  RecordedThread* threads;
  size_t thread_count;
  size_t thread_capacity;
  size_t card_count;
  // Threads by their recorded thread id (a trace without thread ids has one
  // thread, of no id); the first unbound thread of each first id; the thread
  // each caller was bound to last; and the first thread not bound yet, in
  // the order of their first requests.
  ombrix_trace::KeyIndex thread_index;
  ombrix_trace::KeyIndex unbound_by_id;
  ombrix_trace::KeyIndex caller_index;
  size_t first_unbound;
};

#endif  // OMBRIX_MODEM_SIM_SIM_REPLAY_H
