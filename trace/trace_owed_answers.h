// The answers of each id that may still be on their way, so that the pairer
// can say where an answer may belong.
//
// The client hands an id's answer to the oldest request of that id still
// waiting. When a request times out, its answer may still come: it is owed.
// The next request of the id that gets an answer may have got the owed one,
// and then its own answer is owed in turn; an answer that nobody waits for
// pays the oldest debt. So each id has a queue of owed answers, oldest
// first:
//   - a request that times out joins the queue;
//   - a request that gets an answer while the queue holds one may have got
//     the oldest one's answer: it takes that one's place, at the back;
//   - an answer that nobody waits for is the late answer of the oldest one
//     when that request timed out and no request of the id was answered
//     since; otherwise it may be that oldest one's answer, come one request
//     late.
// An answer is owed for kLateAnswerWindowNs after its request at most (later
// it is taken as lost), and at most kOwedAnswers are kept in all, the oldest
// forgotten first, so memory stays bounded whatever the trace's times say.
#ifndef OMBRIX_TRACE_TRACE_OWED_ANSWERS_H
#define OMBRIX_TRACE_TRACE_OWED_ANSWERS_H

#include <stdint.h>

#include "trace_exchange.h"
#include "trace_format.h"
#include "trace_key_index.h"

namespace ombrix_trace {

// How long after its request an answer may still come: a late answer later
// than this is nobody's, and a time-out older than this casts no doubt.
constexpr int64_t kLateAnswerWindowNs = 10 * kTraceRequestTimeoutNs;

class OwedAnswers {
 public:
  static const uint32_t kOwedAnswers = 4096;

  OwedAnswers() = default;
  ~OwedAnswers();
  OwedAnswers(const OwedAnswers&) = delete;
  OwedAnswers& operator=(const OwedAnswers&) = delete;

  // A request of id timed out. False when memory for the queues is
  // exhausted (taken once, at the first time-out).
  bool timedOut(uint32_t id, uint64_t call, int64_t request_ns);
  // A request of id got an answer at answer_ns: what it may be instead.
  AnswerDoubt answered(uint32_t id, uint64_t call, int64_t request_ns, int64_t answer_ns);
  // An answer of id came at time_ns and nobody waited for it: the call it is
  // the late answer of (0 none), else what it may be.
  void unclaimed(uint32_t id, int64_t time_ns, uint64_t* late_for, AnswerDoubt* doubt);
  // A new process: nothing is owed any more.
  void clear();

 private:
  static const uint32_t kNone = UINT32_MAX;
  struct Owed {
    uint32_t id;
    uint32_t next;  // the next owed answer of the id, kNone
    uint64_t call;
    int64_t request_ns;
    uint64_t timed_out_call;  // the time-out that began the id's queue
    int64_t timed_out_request_ns;
    uint64_t answers_seen;  // the queue's count of answered requests when it joined
    bool timed_out;         // joined by timing out, not by taking another's answer
    bool live;
  };
  struct Queue {
    uint32_t head, tail;
    uint64_t answers_seen;
  };

  bool ready();
  Queue* queueOf(uint32_t id);
  // Appends to id's queue; the oldest owed answer of all is forgotten first
  // when every place is taken.
  void push(uint32_t id, const Owed& owed);
  void popHead(uint32_t id, Queue* queue);
  // Drops the answers of id's queue that can no longer come at time_ns;
  // the queue, or null when none is left.
  Queue* current(uint32_t id, int64_t time_ns);

  Owed* owed = nullptr;  // a ring of kOwedAnswers, in the order they joined
  uint32_t cursor = 0;
  Queue* queues = nullptr;  // kOwedAnswers, the unused ones chained by head
  uint32_t free_queue = kNone;
  KeyIndex by_id;  // id -> its queue
};

}  // namespace ombrix_trace

#endif  // OMBRIX_TRACE_TRACE_OWED_ANSWERS_H
