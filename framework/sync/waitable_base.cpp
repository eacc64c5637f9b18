/*
 * Joins a mutex, a condition variable and a subclass's predicate, so that a thread sleeps while
 * the predicate is 0. wait_held does the sleeping for lock_and_wait, and the signal calls wake one
 * or all waiters and then release the lock. Whatever the predicate reads must change under that
 * lock, or a wake-up can be lost.
 */
#include <errno.h>

#include "base/posix_failure.h"
#include "time/time_internal.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/sync.h"
#include "vx_loc_fw/timestamp.h"
#include "waitable_inline.h"

namespace vx_loc_fw {

WaitableBase::WaitableBase(const char* tag, bool trace)
    : mutex(tag, trace), name(tag != nullptr ? tag : "WaitableBase"), verbose(trace), condition_ready(false) {
  errno = 0;
  pthread_condattr_t attr;
  int step = 0;
  int rc = pthread_condattr_init(&attr);
  if (rc != 0) {
    step = 2;
  } else {
    // Default attributes make the condition measure deadlines on the realtime clock, which is why
    // wait_held builds its deadlines from that clock.
    if ((rc = pthread_cond_init(&condition, &attr)) != 0) {
      step = 4;
    } else {
      condition_ready = true;
    }
    int destroy_rc = pthread_condattr_destroy(&attr);
    // The first failure is the one reported. Step 5 alone leaves the condition usable, so
    // condition_ready stays true.
    if (step == 0 && destroy_rc != 0) {
      step = 5;
      rc = destroy_rc;
    }
  }
  if (step != 0) {
    report_posix_failure(log_error, name, rc, "WaitableBase: pthread conditional variable error: %d, errno=%d, [%s]",
                         step);
  }
}

WaitableBase::~WaitableBase() {
  if (!condition_ready) return;
  int rc = pthread_cond_destroy(&condition);
  if (rc != 0) report_posix_failure(log_error, name, rc, "~WaitableBase: pthread_cond_destroy error: %d, [%s]");
}

int WaitableBase::lock() { return lock_inline(); }

int WaitableBase::unlock() { return unlock_inline(); }

int WaitableBase::lock_and_wait(const TimeDiff& timeout) { return lock_and_wait_inline(timeout); }

// The caller holds the lock and has already found the predicate 0, for it is tested here only
// after a wake-up. On failure the lock is not released here.
int WaitableBase::wait_held(const TimeDiff& timeout) {
  for (;;) {
    if (verbose) log_verbose(name, "about to wait");
    int rc;
    if (!timeout.is_valid()) {
      rc = condition_ready ? pthread_cond_wait(&condition, &mutex.mutex) : EINVAL;
    } else {
      // Every wait gets a fresh deadline, so the full time-out starts
      // again after a wake-up that leaves the predicate at 0.
      Timestamp deadline = deadline_after(Timestamp(Timestamp::kClockRealtime), timeout);
      if (!deadline.is_valid()) return WAITABLE_WAIT_NO_DEADLINE;
      rc = condition_ready ? pthread_cond_timedwait(&condition, &mutex.mutex, deadline.getTimestampPtr()) : EINVAL;
    }
    if (verbose) log_verbose(name, "just waken up from wait");
    // A time-out counts as success, so callers must look at the state themselves to learn whether
    // anything arrived.
    if (rc == ETIMEDOUT) return WAITABLE_OK;
    if (rc != 0) {
      report_posix_failure(log_error, name, rc, "lock_and_wait: pthread_cond_wait error: %d, [%s]");
      return WAITABLE_WAIT_FAILED;
    }
    // Wake-ups can be spurious, or another thread may have taken the element first; then the
    // predicate is 0 and the wait starts over.
    if (ZeroIfShouldWaitAgain_locked() != 0) return WAITABLE_OK;
  }
}

int report_signal_failure(const char* tag, bool all, int code, int err) {
  report_posix_failure(log_error, tag, err,
                       all ? "WaitableBase: signal_all_and_then_unlock result: %d, errno: %d, [%s]"
                           : "WaitableBase: signal_one_and_then_unlock result: %d, errno %d, [%s]",
                       code);
  return code;
}

// A subclass may override unlock(): the exported signals release through it.
int WaitableBase::signal_and_then_unlock(bool all) { return signal_and_then_unlock_inline(all, true); }

int WaitableBase::signal_one_and_then_unlock() { return signal_and_then_unlock(false); }

int WaitableBase::signal_all_and_then_unlock() { return signal_and_then_unlock(true); }

}  // namespace vx_loc_fw
