#include <errno.h>

#include "base/posix_failure.h"
#include "time/time_internal.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/sync.h"
#include "vx_loc_fw/timestamp.h"

namespace vx_loc_fw {

namespace {
const int kLockFailed = 2;
const int kStateLockFailed = 3;
const int kUnlockFailed = 3;
const int kSignalUnlockFailed = 4;
const int kNoDeadline = 13;
const int kWaitFailed = 15;
const int kSignalFailed = 101;
}  // namespace

WaitableBase::WaitableBase(const char* tag, bool trace)
    : mutex(tag, trace), name(tag != nullptr ? tag : "WaitableBase"), verbose(trace), condition_ready(false) {
  errno = 0;
  pthread_condattr_t attr;
  int step = 0;
  int rc = pthread_condattr_init(&attr);
  if (rc != 0) {
    step = 2;
  } else {
    if ((rc = pthread_cond_init(&condition, &attr)) != 0) {
      step = 4;
    } else {
      condition_ready = true;
    }
    int destroy_rc = pthread_condattr_destroy(&attr);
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

int WaitableBase::lock() {
  if (verbose) log_verbose(name, "about to lock for state modification");
  if (mutex.lock() != 0) {
    log_error(name, "lock : result %d", kStateLockFailed);
    return kStateLockFailed;
  }
  if (verbose) log_verbose(name, "just acquired lock for state modification");
  return 0;
}

int WaitableBase::unlock() {
  if (verbose) log_verbose(name, "about to unlock");
  if (mutex.unlock() != 0) {
    log_error(name, "unlock : result %d", kUnlockFailed);
    return kUnlockFailed;
  }
  if (verbose) log_verbose(name, "unlocked");
  return 0;
}

int WaitableBase::lock_and_wait(const TimeDiff& timeout) {
  if (verbose) log_verbose(name, "about to lock for wait");
  int code = 0;
  if (mutex.lock() != 0) {
    code = kLockFailed;
  } else {
    for (;;) {
      if (ZeroIfShouldWaitAgain_locked() != 0) return 0;
      if (verbose) log_verbose(name, "about to wait");
      int rc;
      if (!timeout.is_valid()) {
        rc = condition_ready ? pthread_cond_wait(&condition, &mutex.mutex) : EINVAL;
      } else {
        // Every wait gets a fresh deadline, so the full time-out starts
        // again after a wake-up that leaves the predicate at 0.
        Timestamp deadline = deadline_after(Timestamp(Timestamp::kClockRealtime), timeout);
        if (!deadline.is_valid()) {
          code = kNoDeadline;
          break;
        }
        rc = condition_ready ? pthread_cond_timedwait(&condition, &mutex.mutex, deadline.getTimestampPtr())
                             : EINVAL;
      }
      if (verbose) log_verbose(name, "just waken up from wait");
      if (rc == 0) continue;
      if (rc == ETIMEDOUT) return 0;
      report_posix_failure(log_error, name, rc, "lock_and_wait: pthread_cond_wait error: %d, [%s]");
      code = kWaitFailed;
      break;
    }
    // Callers treat every failure as "lock not held": hand it back here.
    mutex.unlock();
  }
  log_error(name, "WaitableBase: lock_and_wait error: %d", code);
  return code;
}

int WaitableBase::signal_and_then_unlock(bool all) {
  if (verbose) log_verbose(name, "about to signal");
  int signal_rc = EINVAL;
  if (condition_ready) signal_rc = all ? pthread_cond_broadcast(&condition) : pthread_cond_signal(&condition);
  int code = 0;
  int err = 0;
  if (unlock() != 0) {
    // The failed unlock has already put its error in errno.
    code = kSignalUnlockFailed;
    err = errno;
  } else if (signal_rc != 0) {
    code = kSignalFailed;
    err = signal_rc;
  }
  if (code == 0) return 0;
  report_posix_failure(log_error, name, err,
                       all ? "WaitableBase: signal_all_and_then_unlock result: %d, errno: %d, [%s]"
                           : "WaitableBase: signal_one_and_then_unlock result: %d, errno %d, [%s]",
                       code);
  return code;
}

int WaitableBase::signal_one_and_then_unlock() { return signal_and_then_unlock(false); }

int WaitableBase::signal_all_and_then_unlock() { return signal_and_then_unlock(true); }

}  // namespace vx_loc_fw
