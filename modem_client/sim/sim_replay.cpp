// The replay plan of a trace, built by the trace module's reader and
// pairer; see sim_replay.h.
#include "sim_replay.h"

#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "trace_format.h"
#include "trace_pairing.h"
#include "trace_reader.h"
#include "trace_source.h"

namespace {

// Makes room for one more element in a realloc'd array; false when memory
// is exhausted (the array is then as it was).
template <typename T>
bool make_room(T** items, size_t count, size_t* capacity) {
  if (count < *capacity) return true;
  const size_t grown = *capacity == 0 ? 16 : *capacity * 2;
  if (grown > SIZE_MAX / sizeof(T)) return false;
  void* moved = realloc(*items, grown * sizeof(T));
  if (moved == nullptr) return false;
  *items = static_cast<T*>(moved);
  *capacity = grown;
  return true;
}

}  // namespace

// Receives the pairer's exchanges and callbacks and keeps what the replay
// plays: each request in its place among the trace's requests, its answer's
// record and delay, and the events.
class ReplayPlan::Builder : public ombrix_trace::ExchangeSink {
 public:
  explicit Builder(ReplayPlan* plan) : plan(plan), first_ns(0), out_of_memory(false) {}

  void first(int64_t time_ns) override { first_ns = time_ns; }

  void exchange(const ombrix_trace::Exchange& e) override {
    if (out_of_memory || e.call == 0) return;
    const size_t at = static_cast<size_t>(e.call - 1);
    // Exchanges close out of request order: every place up to this one
    // exists, those not delivered yet stay open.
    while (plan->request_count <= at) {
      if (!make_room(&plan->requests, plan->request_count, &plan->request_capacity)) {
        out_of_memory = true;
        return;
      }
      Request& empty = plan->requests[plan->request_count++];
      memset(&empty, 0, sizeof empty);
      empty.answer = empty.nextOfThread = kNone;
    }
    Request& r = plan->requests[at];
    r.hasThread = e.has_thread;
    r.thread = e.thread;
    r.id = e.id;
    r.cardIndex = static_cast<uint32_t>(e.request_index);
    r.answer = kNone;
    r.delayNs = 0;
    if (!e.answered || e.answer.empty()) return;
    if (!make_room(&plan->answers, plan->answer_count, &plan->answer_capacity)) {
      out_of_memory = true;
      return;
    }
    uint8_t* bytes = static_cast<uint8_t*>(malloc(e.answer.size()));
    if (bytes == nullptr) {
      out_of_memory = true;
      return;
    }
    memcpy(bytes, e.answer.data(), e.answer.size());
    plan->answers[plan->answer_count] = ReplayAnswer{bytes, static_cast<uint32_t>(e.answer.size()), e.status};
    r.answer = plan->answer_count++;
    r.delayNs = e.answer_ns > e.request_ns ? e.answer_ns - e.request_ns : 0;
    // An outcome is written when the method returns, after the answer came
    // and after the method's own work: its delay is kept well inside the
    // time-out, which the answer it stands for met.
    if (e.answer_from_outcome && r.delayNs > kTraceRequestTimeoutNs / 2) r.delayNs = kTraceRequestTimeoutNs / 2;
  }

  void callback(const ombrix_trace::TraceCard& card, const ombrix_trace::TraceSession&) override {
    if (out_of_memory) return;
    if (!make_room(&plan->events, plan->event_count, &plan->event_capacity)) {
      out_of_memory = true;
      return;
    }
    const int64_t offset = card.time_ns > first_ns ? card.time_ns - first_ns : 0;
    plan->events[plan->event_count++] = ReplayEvent{card.kind, card.id, card.error, offset};
  }

  bool outOfMemory() const { return out_of_memory; }

 private:
  ReplayPlan* plan;
  int64_t first_ns;
  bool out_of_memory;
};

ReplayPlan::ReplayPlan()
    : requests(nullptr),
      request_count(0),
      request_capacity(0),
      answers(nullptr),
      answer_count(0),
      answer_capacity(0),
      events(nullptr),
      event_count(0),
      event_capacity(0),
      threads(nullptr),
      thread_count(0),
      thread_capacity(0),
      card_count(0),
      first_unbound(0) {}

ReplayPlan::~ReplayPlan() { clear(); }

void ReplayPlan::clear() {
  for (size_t i = 0; i < answer_count; ++i) free(const_cast<uint8_t*>(answers[i].bytes));
  free(requests);
  free(answers);
  free(events);
  free(threads);
  requests = nullptr;
  answers = nullptr;
  events = nullptr;
  threads = nullptr;
  request_count = request_capacity = answer_count = answer_capacity = 0;
  event_count = event_capacity = thread_count = thread_capacity = card_count = 0;
  thread_index.clear();
  unbound_by_id.clear();
  caller_index.clear();
  first_unbound = 0;
}

int ReplayPlan::build(ombrix_trace::TraceSource* source, char* why, size_t whySize) {
  clear();
  Builder builder(this);
  ombrix_trace::TraceReader reader(source);
  ombrix_trace::ExchangePairer pairer(&builder);
  ombrix_trace::TraceCard card;
  bool first = true;
  while (!builder.outOfMemory() && !pairer.failed() && reader.next(&card) == 1) {
    if (first) builder.first(card.time_ns);
    first = false;
    pairer.add(card);
    ++card_count;
  }
  pairer.finish();
  if (builder.outOfMemory() || pairer.failed()) {
    clear();
    snprintf(why, whySize, "out of memory for the trace's plan");
    return -1;
  }
  int rc = 0;
  if (reader.damaged()) {
    // The whole cards before the damage are still the trace as it was
    // taken up to there.
    snprintf(why, whySize, "card %zu at offset %" PRIu64 ": %s", card_count, reader.damageOffset(), reader.damage());
    rc = 1;
  }
  const size_t said = strlen(why);
  if (!link(why + said, whySize - said)) {
    clear();
    return -1;
  }
  return rc;
}

ReplayPlan::RecordedThread* ReplayPlan::threadOf(const Request& request) {
  // A request without a thread id is keyed apart from every 32-bit id.
  const uint64_t key = request.hasThread ? request.thread : (1ull << 32);
  uint32_t at = 0;
  if (thread_index.find(key, &at)) return &threads[at];
  if (!make_room(&threads, thread_count, &thread_capacity)) return nullptr;
  if (thread_index.size() == UINT32_MAX / 2 ||
      (!thread_index.put(key, static_cast<uint32_t>(thread_count)) &&
       (!thread_index.grow() || !thread_index.put(key, static_cast<uint32_t>(thread_count))))) {
    return nullptr;
  }
  RecordedThread& t = threads[thread_count++];
  t.hasThread = request.hasThread;
  t.thread = request.thread;
  t.next = t.last = kNone;
  t.bound = false;
  t.caller = 0;
  t.nextUnboundOfId = kNone;
  return &t;
}

// Chains each recorded thread's requests in request order, and the threads
// of each first id in the order of their first requests.
bool ReplayPlan::link(char* why, size_t whySize) {
  if (!thread_index.reserve(16)) {
    snprintf(why, whySize, "out of memory for the trace's threads");
    return false;
  }
  for (size_t i = 0; i < request_count; ++i) {
    RecordedThread* t = threadOf(requests[i]);
    if (t == nullptr) {
      snprintf(why, whySize, "out of memory for the trace's threads");
      return false;
    }
    if (t->last == kNone) t->next = i; else requests[t->last].nextOfThread = i;
    t->last = i;
  }
  // Callers are bound to threads, at most one each; tails of the first-id
  // chains are kept in unbound_by_id while they are made.
  const uint32_t most = thread_count > 0 ? static_cast<uint32_t>(thread_count) : 1;
  ombrix_trace::KeyIndex tails;
  if (thread_count >= UINT32_MAX / 2 || !unbound_by_id.reserve(most) || !caller_index.reserve(most) ||
      !tails.reserve(most)) {
    snprintf(why, whySize, "out of memory for the trace's threads");
    return false;
  }
  for (size_t k = 0; k < thread_count; ++k) {
    const uint32_t id = requests[threads[k].next].id;
    uint32_t tail = 0;
    if (tails.find(id, &tail)) threads[tail].nextUnboundOfId = k; else unbound_by_id.put(id, static_cast<uint32_t>(k));
    tails.put(id, static_cast<uint32_t>(k));
  }
  first_unbound = 0;
  return true;
}

int ReplayPlan::parse(const uint8_t* data, size_t size, char* why, size_t whySize) {
  if (whySize > 0) why[0] = '\0';
  ombrix_trace::TraceMemorySource source(data, size);
  return build(&source, why, whySize);
}

int ReplayPlan::load(const char* path, char* why, size_t whySize) {
  // Non-blocking, so a FIFO at the path cannot hold the open; the type is
  // checked on what was opened, not on the name.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    int err = errno;
    snprintf(why, whySize, "%s: cannot open: %s", path, err == ELOOP ? "a symbolic link" : strerror(err));
    if (fd >= 0) close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    snprintf(why, whySize, "%s: not a file", path);
    close(fd);
    return -1;
  }
  if (static_cast<uint64_t>(info.st_size) > kTraceLargestMaxBytes) {
    snprintf(why, whySize, "%s: %" PRIu64 " bytes, larger than the largest trace capture writes (%" PRIu64 ")", path,
             static_cast<uint64_t>(info.st_size), kTraceLargestMaxBytes);
    close(fd);
    return -1;
  }
  char detail[200] = "";
  ombrix_trace::TraceDescriptorSource source(fd, 0);
  const int rc = build(&source, detail, sizeof detail);
  close(fd);
  if (rc != 0) snprintf(why, whySize, "%s: %s", path, detail);
  return rc;
}

ReplayPlan::RecordedThread* ReplayPlan::bind(uint64_t caller, uint32_t id) {
  uint32_t at = 0;
  if (!unbound_by_id.find(id, &at)) return nullptr;
  RecordedThread& t = threads[at];
  if (t.nextUnboundOfId != kNone) unbound_by_id.put(id, static_cast<uint32_t>(t.nextUnboundOfId)); else unbound_by_id.erase(id);
  t.bound = true;
  t.caller = caller;
  // One entry per caller, and no more callers are bound than threads exist.
  caller_index.put(caller, at);
  while (first_unbound < thread_count && threads[first_unbound].bound) ++first_unbound;
  return &t;
}

int ReplayPlan::nextRequest(uint64_t caller, uint32_t id, const ReplayAnswer** answer, int64_t* delayNs,
                            uint32_t* expectedId, uint32_t* cardIndex) {
  RecordedThread* t = nullptr;
  if (thread_count == 1 && !threads[0].hasThread) {
    t = &threads[0];  // one order, shared by every caller
  } else {
    // The thread this caller was bound to last, while it has requests left;
    // else the recorded thread whose first request comes first in the trace
    // among the unbound ones that begin with this id.
    uint32_t at = 0;
    if (caller_index.find(caller, &at) && threads[at].next != kNone) t = &threads[at];
    if (t == nullptr) t = bind(caller, id);
  }
  if (t == nullptr || t->next == kNone || requests[t->next].id != id) {
    // Name the request this caller was due to make, else the trace's
    // earliest request nobody has made yet: the first request of the first
    // unbound thread.
    size_t due = t != nullptr ? t->next : kNone;
    if (t == nullptr && first_unbound < thread_count) due = threads[first_unbound].next;
    *expectedId = due != kNone ? requests[due].id : 0;
    *cardIndex = due != kNone ? requests[due].cardIndex : static_cast<uint32_t>(card_count);
    return -1;
  }
  const Request& request = requests[t->next];
  t->next = request.nextOfThread;
  *answer = request.answer != kNone ? &answers[request.answer] : nullptr;
  *delayNs = request.delayNs;
  return 0;
}

bool ReplayPlan::nextEvent(size_t* from, const ReplayEvent** event) const {
  if (*from >= event_count) {
    *from = event_count;
    return false;
  }
  *event = &events[*from];
  ++*from;
  return true;
}
