/*
 * Implements Mutex on a pthread mutex, and AutoLock, which holds a Mutex for the length of a
 * scope. Both remember how their set-up went: ready decides whether the pthread mutex is
 * destroyed, and locked whether the scope's end unlocks. Failures in constructors and destructors
 * can only be logged.
 */
#include <errno.h>
#include <string.h>

#include "base/checked_mutex.h"
#include "base/mutex_texts.h"
#include "base/nothrow_new.h"
#include "base/posix_failure.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/sync.h"
#include "waitable_inline.h"

namespace vx_loc_fw {

Mutex::~Mutex() {}

Mutex* Mutex::createInstance(const char* name, bool verbose) {
  return new (std::nothrow) NothrowHeap<MutexImpl>(name, verbose);
}

MutexImpl::MutexImpl(const char* tag, bool trace)
    : name(tag != nullptr ? tag : kMutexTag), verbose(trace), ready(false) {
  int rc = 0;
  const CheckedMutexStep step = init_checked_mutex(&mutex, &rc);
  // When only the attribute's destruction failed the mutex itself works, so it counts as ready
  // although the failure is still reported.
  ready = step == kMutexReady || step == kMutexAttrDestroyFailed;
  if (step != kMutexReady) report_posix_failure(log_error, name, rc, kMutexSetupFailed, static_cast<int>(step));
}

MutexImpl::~MutexImpl() {
  if (!ready) return;
  int rc = pthread_mutex_destroy(&mutex);
  if (rc != 0) log_error_no_lock(name, kMutexDestroyFailed, rc, strerror(rc));
}

int MutexImpl::lock() { return lock_inline(); }

int MutexImpl::unlock() { return unlock_inline(); }

// The Mutex is borrowed, so it must outlive this object. A refused lock does not stop the scope
// from running.
AutoLock::AutoLock(Mutex* held, const char* tag)
    : mutex(held), name(tag != nullptr ? tag : kAutoLockTag), locked(false) {
  if (mutex == nullptr) {
    log_error(name, kAutoLockLockFailed, kAutoLockNoMutex);
    return;
  }
  if (mutex->lock() == 0) {
    locked = true;
  } else {
    log_error(name, kAutoLockLockFailed, kAutoLockRefused);
  }
}

AutoLock::~AutoLock() {
  if (mutex == nullptr) {
    log_error(name, kAutoLockUnlockFailed, kAutoLockNoMutex);
    return;
  }
  // A failed lock may mean this thread already held the mutex: releasing
  // here would drop that outer hold, so only a lock we took is released.
  if (!locked) return;
  if (mutex->unlock() == 0) {
    locked = false;
  } else {
    log_error(name, kAutoLockUnlockFailed, kAutoLockRefused);
  }
}

}  // namespace vx_loc_fw
