// The bodies of MutexImpl's lock and unlock and of WaitableBase's operations,
// as inline functions (the waiting loop itself, WaitableBase::wait_held, is
// out of line). The exported operations are these bodies reached through a
// virtual call or the dynamic linker's table, one layer calling the next;
// the blocking queue, which overrides none of them, takes the same steps
// inline, so that its lock is held for the queue's own work and little else.
// Same steps, same codes, same lines, in the same order.
#ifndef VX_LOC_FW_SYNC_WAITABLE_INLINE_H
#define VX_LOC_FW_SYNC_WAITABLE_INLINE_H

#include <errno.h>
#include <pthread.h>
#include <string.h>

#include "base/mutex_texts.h"
#include "base/posix_failure.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/sync.h"

namespace vx_loc_fw {

inline int MutexImpl::lock_inline() {
  if (verbose) log_verbose(name, "lock: about to lock");
  int rc = ready ? pthread_mutex_lock(&mutex) : EINVAL;
  if (rc != 0) {
    log_error_no_lock(name, kMutexLockFailed, rc, strerror(rc));
    return MUTEX_FAILED;
  }
  if (verbose) log_verbose(name, "lock: just acquired");
  return MUTEX_OK;
}

inline int MutexImpl::unlock_inline() {
  // Read before the release: afterwards the next holder is writing the
  // cache line these fields share with the lock.
  const bool trace = verbose;
  const char* const tag = name;
  int rc = ready ? pthread_mutex_unlock(&mutex) : EINVAL;
  if (rc != 0) {
    report_posix_failure(log_error_no_lock, tag, rc, kMutexUnlockFailed);
    return MUTEX_FAILED;
  }
  if (trace) log_verbose(tag, "lock: just released");
  return MUTEX_OK;
}

inline int WaitableBase::lock_inline() {
  if (verbose) log_verbose(name, "about to lock for state modification");
  if (mutex.lock_inline() != 0) {
    log_error(name, "lock : result %d", WAITABLE_LOCK_FAILED);
    return WAITABLE_LOCK_FAILED;
  }
  if (verbose) log_verbose(name, "just acquired lock for state modification");
  return WAITABLE_OK;
}

inline int WaitableBase::unlock_inline() {
  // Read before the release, as the next holder may be writing the state
  // beside these fields.
  const bool trace = verbose;
  const char* const tag = name;
  if (trace) log_verbose(tag, "about to unlock");
  if (mutex.unlock_inline() != 0) {
    log_error(tag, "unlock : result %d", WAITABLE_UNLOCK_FAILED);
    return WAITABLE_UNLOCK_FAILED;
  }
  if (trace) log_verbose(tag, "unlocked");
  return WAITABLE_OK;
}

// Forced inline, like the signal below: the queue's pop mostly finds what
// it waits for at once, and then this is all of its wait.
inline __attribute__((always_inline)) int WaitableBase::lock_and_wait_inline(const TimeDiff& timeout) {
  if (verbose) log_verbose(name, "about to lock for wait");
  if (mutex.lock_inline() != 0) {
    log_error(name, "WaitableBase: lock_and_wait error: %d", WAITABLE_WAIT_LOCK_FAILED);
    return WAITABLE_WAIT_LOCK_FAILED;
  }
  if (ZeroIfShouldWaitAgain_locked() != 0) return WAITABLE_OK;
  const int code = wait_held(timeout);
  if (code == WAITABLE_OK) return WAITABLE_OK;
  // Callers treat every failure as "lock not held": hand it back here.
  mutex.unlock_inline();
  log_error(name, "WaitableBase: lock_and_wait error: %d", code);
  return code;
}

// Writes the signal's failure line, with errno set to err; returns code.
int report_signal_failure(const char* tag, bool all, int code, int err);

// Forced inline: a call of its own would cost the queue's push as much as
// the signal itself when nobody waits.
inline __attribute__((always_inline)) int WaitableBase::signal_and_then_unlock_inline(bool all, bool virtual_unlock) {
  if (verbose) log_verbose(name, "about to signal");
  int signal_rc = EINVAL;
  if (condition_ready) signal_rc = all ? pthread_cond_broadcast(&condition) : pthread_cond_signal(&condition);
  if ((virtual_unlock ? unlock() : unlock_inline()) != 0) {
    // The failed unlock has already put its error in errno.
    return report_signal_failure(name, all, WAITABLE_SIGNAL_UNLOCK_FAILED, errno);
  }
  if (signal_rc != 0) return report_signal_failure(name, all, WAITABLE_SIGNAL_FAILED, signal_rc);
  return WAITABLE_OK;
}

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_SYNC_WAITABLE_INLINE_H
