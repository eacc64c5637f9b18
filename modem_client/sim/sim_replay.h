// Replay of a captured modem exchange (exchange_trace_format.h): the trace
// parsed into steps, and the order in which the simulator hands them out.
//
// Each recorded thread's requests are replayed in that thread's own order: a
// live thread is bound, at its first request, to the first recorded thread
// not yet bound whose next request has the same id, and from then on each of
// its requests must be that recorded thread's next one. A trace without
// thread ids (the first format version) is one order shared by every caller.
// A request is answered with the record the trace pairs with it (the one
// its outcome carries, else the last answer naming its SEQ, or in a
// first-version trace the first answer of its id before the request's
// time-out), after the delay the trace shows between the two. A request with
// no such answer is not answered (the caller times out, as it did when the
// trace was taken); a late answer is nobody's.
// Events and error callbacks are played at their offsets from the first card.
// Pairing is one linear pass at parse time; each request then costs O(1).
#ifndef OMBRIX_MODEM_SIM_SIM_REPLAY_H
#define OMBRIX_MODEM_SIM_SIM_REPLAY_H

#include <stddef.h>
#include <stdint.h>

struct ReplayStep {
  uint32_t kind;  // a TraceKind
  uint32_t id;
  int64_t timeNs;  // the card's timestamp
  const uint8_t* bytes;  // into the plan's copy of the trace; null when none
  uint32_t size;
  int32_t status;
  int32_t error;
  bool waiting;
  bool hasThread;
  uint32_t thread;
  bool hasSeq;
  uint64_t seq;
  uint32_t result;  // outcomes: a TraceResult, 0 when absent
  uint32_t cardIndex;
  uint64_t offset;  // of the card in the file
  // Requests: the step holding the record they are answered with (an answer,
  // or the outcome carrying it), and the next request of the same
  // recorded thread; kNoStep when none.
  size_t answer;
  size_t nextOfThread;
};

class ReplayPlan {
 public:
  static const size_t kNoStep = static_cast<size_t>(-1);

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

  size_t stepCount() const { return step_count; }
  const ReplayStep& step(size_t i) const { return plan_steps[i]; }
  // Recorded threads with requests (a first-version trace has one).
  size_t threadCount() const { return thread_count; }

  // What to do with a request of id from the live thread caller: 0 with the
  // answer to play (null when the trace holds none, so the request is left
  // unanswered) and its delay; or -1 when that thread's next recorded request
  // is another one (expectedId is then its id, or 0 when no further request
  // is recorded for it) and *cardIndex names it.
  int nextRequest(uint64_t caller, uint32_t id, const ReplayStep** answer, int64_t* delayNs, uint32_t* expectedId,
                  uint32_t* cardIndex);
  // As above, for a trace replayed from one thread.
  int nextRequest(uint32_t id, const ReplayStep** answer, int64_t* delayNs, uint32_t* expectedId,
                  uint32_t* cardIndex) {
    return nextRequest(0, id, answer, delayNs, expectedId, cardIndex);
  }
  // The trace's next event or error callback at or after step *from, with its
  // offset from the first card; *from moves past it. Start with *from = 0 and
  // call until it returns false.
  bool nextEvent(size_t* from, const ReplayStep** step, int64_t* offsetNs) const;

 private:
  struct RecordedThread {
    bool hasThread;
    uint32_t thread;
    size_t next;  // its next request to replay, kNoStep when done
    size_t last;  // while parsing: its latest request
    bool bound;
    uint64_t caller;
  };

  bool append(const ReplayStep& step);
  int parseOwned(size_t size, char* why, size_t whySize);
  bool pair(char* why, size_t whySize);
  RecordedThread* threadOf(const ReplayStep& request);
  void clear();

  uint8_t* trace_data;
  ReplayStep* plan_steps;
  size_t step_count;
  size_t step_capacity;
  RecordedThread* threads;
  size_t thread_count;
  size_t thread_capacity;
};

#endif  // OMBRIX_MODEM_SIM_SIM_REPLAY_H
