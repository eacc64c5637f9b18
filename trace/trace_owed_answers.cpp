// The owed answers of each id; see trace_owed_answers.h.
#include "trace_owed_answers.h"

#include "base/nothrow_new.h"

namespace ombrix_trace {

OwedAnswers::~OwedAnswers() {
  vx_loc_fw::nothrow_delete_array(owed);
  vx_loc_fw::nothrow_delete_array(queues);
}

bool OwedAnswers::ready() {
  if (owed != nullptr) return true;
  owed = vx_loc_fw::nothrow_new_array<Owed>(kOwedAnswers);
  queues = vx_loc_fw::nothrow_new_array<Queue>(kOwedAnswers);
  if (owed == nullptr || queues == nullptr || !by_id.reserve(kOwedAnswers)) {
    vx_loc_fw::nothrow_delete_array(owed);
    vx_loc_fw::nothrow_delete_array(queues);
    owed = nullptr;
    queues = nullptr;
    return false;
  }
  clear();
  return true;
}

void OwedAnswers::clear() {
  if (owed == nullptr) return;
  for (uint32_t i = 0; i < kOwedAnswers; ++i) {
    owed[i].live = false;
    queues[i].head = i + 1 < kOwedAnswers ? i + 1 : kNone;
  }
  free_queue = 0;
  cursor = 0;
  by_id.clear();
}

OwedAnswers::Queue* OwedAnswers::queueOf(uint32_t id) {
  uint32_t at = kNone;
  return by_id.find(id, &at) ? &queues[at] : nullptr;
}

void OwedAnswers::popHead(uint32_t id, Queue* queue) {
  Owed& first = owed[queue->head];
  first.live = false;
  queue->head = first.next;
  if (queue->head != kNone) return;
  // Empty: the queue goes back to the unused ones.
  uint32_t at = kNone;
  by_id.find(id, &at);
  by_id.erase(id);
  queues[at].head = free_queue;
  free_queue = at;
}

void OwedAnswers::push(uint32_t id, const Owed& entry) {
  const uint32_t place = cursor;
  cursor = (cursor + 1) % kOwedAnswers;
  // The ring is in joining order and each queue is too, so the entry in
  // this place, when still owed, is the oldest of its id's queue.
  if (owed[place].live) popHead(owed[place].id, queueOf(owed[place].id));
  Queue* queue = queueOf(id);
  if (queue == nullptr) {
    // A free queue exists: no more queues than owed answers are in use.
    const uint32_t at = free_queue;
    free_queue = queues[at].head;
    by_id.put(id, at);
    queue = &queues[at];
    queue->head = kNone;
    queue->answers_seen = 0;
  }
  owed[place] = entry;
  owed[place].id = id;
  owed[place].next = kNone;
  owed[place].answers_seen = queue->answers_seen;
  owed[place].live = true;
  if (queue->head == kNone) queue->head = place; else owed[queue->tail].next = place;
  queue->tail = place;
}

OwedAnswers::Queue* OwedAnswers::current(uint32_t id, int64_t time_ns) {
  Queue* queue = owed != nullptr ? queueOf(id) : nullptr;
  while (queue != nullptr) {
    const Owed& first = owed[queue->head];
    const int64_t after = time_ns - first.request_ns;
    if (after >= 0 && after <= kLateAnswerWindowNs) return queue;
    popHead(id, queue);
    queue = queueOf(id);
  }
  return nullptr;
}

bool OwedAnswers::timedOut(uint32_t id, uint64_t call, int64_t request_ns) {
  if (!ready()) return false;
  Owed entry = Owed();
  entry.call = call;
  entry.request_ns = request_ns;
  entry.timed_out = true;
  const Queue* queue = queueOf(id);
  if (queue != nullptr) {
    // The id's answers may already be late since an earlier time-out.
    entry.timed_out_call = owed[queue->tail].timed_out_call;
    entry.timed_out_request_ns = owed[queue->tail].timed_out_request_ns;
  } else {
    entry.timed_out_call = call;
    entry.timed_out_request_ns = request_ns;
  }
  push(id, entry);
  return true;
}

AnswerDoubt OwedAnswers::answered(uint32_t id, uint64_t call, int64_t request_ns, int64_t answer_ns) {
  AnswerDoubt doubt;
  Queue* queue = current(id, answer_ns);
  if (queue == nullptr) return doubt;
  const Owed first = owed[queue->head];
  doubt.earlier_call = first.call;
  doubt.earlier_request_ns = first.request_ns;
  doubt.timed_out_call = first.timed_out_call;
  doubt.timed_out_request_ns = first.timed_out_request_ns;
  ++queue->answers_seen;
  // This request's own answer may be the one owed now. Its place is taken
  // before the first one leaves, so the queue's count of answers survives.
  Owed entry = Owed();
  entry.call = call;
  entry.request_ns = request_ns;
  entry.timed_out_call = first.timed_out_call;
  entry.timed_out_request_ns = first.timed_out_request_ns;
  push(id, entry);
  queue = queueOf(id);
  if (queue != nullptr && owed[queue->head].call == first.call && owed[queue->head].live) popHead(id, queue);
  return doubt;
}

void OwedAnswers::unclaimed(uint32_t id, int64_t time_ns, uint64_t* late_for, AnswerDoubt* doubt) {
  *late_for = 0;
  *doubt = AnswerDoubt();
  Queue* queue = current(id, time_ns);
  if (queue == nullptr) return;
  const Owed& first = owed[queue->head];
  if (first.timed_out && first.answers_seen == queue->answers_seen) {
    *late_for = first.call;
  } else {
    doubt->earlier_call = first.call;
    doubt->earlier_request_ns = first.request_ns;
    doubt->timed_out_call = first.timed_out_call;
    doubt->timed_out_request_ns = first.timed_out_request_ns;
  }
  popHead(id, queue);
}

}  // namespace ombrix_trace
