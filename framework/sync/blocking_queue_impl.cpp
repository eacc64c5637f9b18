/*
 * Hands pointers from producers to consumers through a Queue guarded by the waitable's lock. push
 * and close change the state under that lock, publish the predicate's value to an atomic and wake
 * waiters as they unlock. pop first watches the atomic without the lock, then locks and waits for
 * an element, a close or the time-out. Closing refuses further pushes, but elements already queued
 * can still be popped.
 */
#include "blocking_queue_impl.h"

#include "spin_policy.h"
#include "time/time_internal.h"
#include "vx_loc_fw/log.h"
#include "waitable_inline.h"

namespace vx_loc_fw {

namespace {
// The waitable part always logs under the class name, whatever the queue's.
const char kWaitableName[] = "BlockingQueue";

// sync_describe_code explains these numbers through the QUEUE_ constants of sync.h, so the two
// must change together.
const int kPushLockFailed = 2;
const int kPushClosed = 3;
const int kPushSignalFailed = 4;
const int kPushNoMemory = 5;
const int kCloseLockFailed = 2;
const int kCloseSignalFailed = 3;
const int kPopNoElement = 2;
const int kPopWaitFailed = 4;
const int kPopUnlockFailed = 5;
const int kPop0TimeoutFormFailed = 10;

// A valid zero time-out: return at once when empty.
bool asks_no_wait(const TimeDiff& timeout) {
  // An invalid time-out means waiting without limit, the opposite of not waiting.
  if (!timeout.is_valid()) return false;
  const timespec* interval = timeout.getTimeDiffPtr();
  return interval->tv_sec == 0 && interval->tv_nsec == 0;
}
}  // namespace

BlockingQueueImpl::BlockingQueueImpl(const char* tag, bool trace)
    : WaitableBase(kWaitableName, trace),
      closed(false),
      published_state(0),
      name(tag != nullptr ? tag : "BlockingQueue") {}

// Only the queue's blocks are freed; what leftover pointers point to is not, hence the warning.
BlockingQueueImpl::~BlockingQueueImpl() {
  if (queue.size() > 0) log_warning(name, "~BlockingQueueImpl: memory leak");
}

int BlockingQueueImpl::ZeroIfShouldWaitAgain_locked() { return closed ? -1 : queue.size(); }

void BlockingQueueImpl::publish_state_locked() {
  // Relaxed order is enough: the elements are read only under the lock, and a stale hint merely
  // lengthens or shortens a watch.
  published_state.store(closed ? -1 : queue.size(), std::memory_order_relaxed);
}

void BlockingQueueImpl::spin_while_empty() const {
  watch_while([this] { return published_state.load(std::memory_order_relaxed) == 0; });
}

// A null element is accepted, but pop then returns the same result as after a time-out.
int BlockingQueueImpl::push(void* element) {
  int code = 0;
  if (lock_inline() != 0) {
    code = kPushLockFailed;
  } else {
    if (closed) {
      code = kPushClosed;
    } else if (queue.push(element) != 0) {
      code = kPushNoMemory;
    } else {
      publish_state_locked();
    }
    // Signalled even when nothing was added: a waiter merely checks again.
    if (signal_and_then_unlock_inline(false, false) != 0) code = kPushSignalFailed;
  }
  if (code == 0) return 0;
  log_error(name, "push: error: %d", code);
  return code;
}

int BlockingQueueImpl::close() {
  int code = 0;
  if (lock_inline() != 0) {
    code = kCloseLockFailed;
  } else {
    closed = true;
    publish_state_locked();
    // Wakes all waiters, since each of them has to see the close; waking one would leave the
    // others asleep.
    if (signal_and_then_unlock_inline(true, false) != 0) code = kCloseSignalFailed;
  }
  if (code == 0) return 0;
  log_error(name, "close: error: %d", code);
  return code;
}

int BlockingQueueImpl::pop(void** element, const TimeDiff& timeout, bool* closed_out) {
  int code = 0;
  if (element == nullptr) {
    code = kPopNoElement;
  } else {
    *element = nullptr;
    if (closed_out != nullptr) *closed_out = false;
    if (!asks_no_wait(timeout)) spin_while_empty();
    // A failed wait hands the lock back itself: nothing to release here.
    if (lock_and_wait_inline(timeout) != 0) {
      code = kPopWaitFailed;
    } else {
      if (closed_out != nullptr) {
        *closed_out = closed;
      } else if (closed) {
        log_warning(name, "pop: queue is already closed");
      }
      Queue<void*>::Block* spent = nullptr;
      // The wait also succeeds on a time-out or a close, so the queue may be empty here, and
      // Queue::pop would log that as an error.
      if (queue.size() > 0) {
        queue.pop(element, &spent);
        publish_state_locked();
      }
      if (unlock_inline() != 0) code = kPopUnlockFailed;
      Queue<void*>::free_block(spent);
    }
  }
  if (code == 0) return 0;
  log_error(name, "pop: error: %d", code);
  return code;
}

// Turns an absolute realtime deadline into the time left and calls the other pop: a deadline 5 s
// ahead becomes a time-out of about 5 s.
int BlockingQueueImpl::pop(void** element, const timespec* deadline, bool* closed_out) {
  log_warning(name, "pop 0: deprecated.");
  if (element == nullptr) {
    log_error(name, "pop 0: error: %d", kPopNoElement);
    return kPopNoElement;
  }
  *element = nullptr;
  Timestamp now(Timestamp::kClockRealtime);
  TimeDiff timeout(false);
  if (deadline != nullptr) {
    Timestamp end(Timestamp::kClockRealtime, *deadline);
    if (end >= now) {
      timeout = timeout_until(now, end);
    } else {
      timeout.reset(true);
    }
  }
  BlockingQueue* self = this;
  // Whatever code the inner pop fails with, the caller gets 10; the inner code appears only in the
  // log.
  if (self->pop(element, timeout, closed_out) != 0) {
    log_error(name, "pop 0: error: %d", kPop0TimeoutFormFailed);
    return kPop0TimeoutFormFailed;
  }
  return 0;
}

}  // namespace vx_loc_fw
