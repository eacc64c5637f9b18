/*
 * Locks the log mutex on construction and unlocks it on destruction, reporting a failure of either
 * through the log's own lock-free writers.
 */
#include "settings_lock.h"

#include <string.h>

#include "base/mutex_texts.h"
#include "base/posix_failure.h"
#include "vx_loc_fw/log.h"

namespace vx_loc_fw {

SettingsLock::SettingsLock(CheckedMutex* mutex) : mutex(mutex), held(false) {
  const int rc = mutex->lock();
  if (rc == 0) {
    held = true;
    return;
  }
  log_error_no_lock(kMutexTag, kMutexLockFailed, rc, strerror(rc));
  log_error(kAutoLockTag, kAutoLockLockFailed, kAutoLockRefused);
}

SettingsLock::~SettingsLock() {
  // After a failed lock, held is still false, so the destructor must not unlock.
  if (!held) return;
  const int rc = mutex->unlock();
  if (rc == 0) return;
  report_posix_failure(log_error_no_lock, kMutexTag, rc, kMutexUnlockFailed);
  log_error(kAutoLockTag, kAutoLockUnlockFailed, kAutoLockRefused);
}

}  // namespace vx_loc_fw
