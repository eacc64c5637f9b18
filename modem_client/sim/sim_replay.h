// Replay of a captured modem exchange (exchange_trace_format.h): the trace
// parsed into steps, and the order in which the simulator hands them out.
//
// Each request the adaptor sends must be the trace's next request; it is
// answered with the next answer of the same id that follows it in the trace,
// with that answer's bytes, after the delay the trace shows between the two.
// A request with no such answer is not answered (the caller times out, as it
// did when the trace was taken). Events and error callbacks are played at
// their offsets from the trace's first card.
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
  bool used;  // an answer already handed out
  uint32_t cardIndex;
  uint64_t offset;  // of the card in the file
};

class ReplayPlan {
 public:
  ReplayPlan();
  ~ReplayPlan();
  ReplayPlan(const ReplayPlan&) = delete;
  ReplayPlan& operator=(const ReplayPlan&) = delete;

  // The trace's bytes. 0, or -1 with why filled ("card 3 at offset 120: ...").
  int parse(const uint8_t* data, size_t size, char* why, size_t whySize);
  // Reads and parses a file; why names the file's problem as well.
  int load(const char* path, char* why, size_t whySize);

  size_t stepCount() const { return count_; }
  const ReplayStep& step(size_t i) const { return steps_[i]; }

  // What to do with a request of id: 0 with the answer to play (null when the
  // trace holds none, so the request is left unanswered) and its delay; or -1
  // when the trace's next request is another one (expectedId is then its id,
  // or 0 when the trace holds no further request) and *cardIndex names it.
  int nextRequest(uint32_t id, const ReplayStep** answer, int64_t* delayNs, uint32_t* expectedId,
                  uint32_t* cardIndex);
  // The trace's next event or error callback at or after step *from, with its
  // offset from the first card; *from moves past it. Start with *from = 0 and
  // call until it returns false.
  bool nextEvent(size_t* from, const ReplayStep** step, int64_t* offsetNs) const;

 private:
  bool append(const ReplayStep& step);
  void clear();

  uint8_t* data_;
  ReplayStep* steps_;
  size_t count_;
  size_t capacity_;
  size_t nextRequest_;  // index into steps_ of the next request to match
};

#endif  // OMBRIX_MODEM_SIM_SIM_REPLAY_H
