#include <errno.h>

#include "base/posix_failure.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/sync.h"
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

int WaitableBase::lock() { return lock_inline(); }

int WaitableBase::unlock() { return unlock_inline(); }

int WaitableBase::lock_and_wait(const TimeDiff& timeout) { return lock_and_wait_inline(timeout); }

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
