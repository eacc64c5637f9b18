#include <errno.h>
#include <string.h>

#include "base/nothrow_new.h"
#include "sync/posix_failure.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/sync.h"

namespace vx_loc_fw {

Mutex::~Mutex() {}

Mutex* Mutex::createInstance(const char* name, bool verbose) {
  return new (std::nothrow) NothrowHeap<MutexImpl>(name, verbose);
}

MutexImpl::MutexImpl(const char* tag, bool trace)
    : name(tag != nullptr ? tag : "Mutex"), verbose(trace), ready(false) {
  pthread_mutexattr_t attr;
  int step = 0;
  int rc = pthread_mutexattr_init(&attr);
  if (rc != 0) {
    step = 2;
  } else {
    if ((rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK)) != 0) {
      step = 3;
    } else if ((rc = pthread_mutex_init(&mutex, &attr)) != 0) {
      step = 4;
    } else {
      ready = true;
    }
    int destroy_rc = pthread_mutexattr_destroy(&attr);
    if (step == 0 && destroy_rc != 0) {
      step = 5;
      rc = destroy_rc;
    }
  }
  if (step != 0) report_posix_failure(log_error, name, rc, "MutexImpl: result: %d, error: %d, [%s]", step);
}

MutexImpl::~MutexImpl() {
  if (!ready) return;
  int rc = pthread_mutex_destroy(&mutex);
  if (rc != 0) {
    log_error_no_lock(name, "~MutexImpl: pthread_mutex_destroy rc: %d, [%s]", rc, strerror(rc));
  }
}

int MutexImpl::lock() {
  if (verbose) log_verbose(name, "lock: about to lock");
  int rc = ready ? pthread_mutex_lock(&mutex) : EINVAL;
  if (rc != 0) {
    log_error_no_lock(name, "lock: pthread_mutex_lock return code: %d, [%s]", rc, strerror(rc));
    return 1;
  }
  if (verbose) log_verbose(name, "lock: just acquired");
  return 0;
}

int MutexImpl::unlock() {
  int rc = ready ? pthread_mutex_unlock(&mutex) : EINVAL;
  if (rc != 0) {
    report_posix_failure(log_error_no_lock, name, rc, "unlock: pthread_mutex_unlock error: %d, [%s]");
    return 1;
  }
  if (verbose) log_verbose(name, "lock: just released");
  return 0;
}

AutoLock::AutoLock(Mutex* held, const char* tag)
    : mutex(held), name(tag != nullptr ? tag : "AutoLock"), locked(false) {
  if (mutex == nullptr) {
    log_error(name, "AutoLock: lock error: %d", 2);
    return;
  }
  if (mutex->lock() == 0) {
    locked = true;
  } else {
    log_error(name, "AutoLock: lock error: %d", 3);
  }
}

AutoLock::~AutoLock() {
  if (mutex == nullptr) {
    log_error(name, "AutoLock: unlock error: %d", 2);
    return;
  }
  // A failed lock may mean this thread already held the mutex: releasing
  // here would drop that outer hold, so only a lock we took is released.
  if (!locked) return;
  if (mutex->unlock() == 0) {
    locked = false;
  } else {
    log_error(name, "AutoLock: unlock error: %d", 3);
  }
}

}  // namespace vx_loc_fw
