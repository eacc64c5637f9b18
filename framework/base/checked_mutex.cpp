/*
 * Sets up an error-checking POSIX mutex and wraps it in a class whose lock and unlock pass on the
 * POSIX code, or return EINVAL without touching a mutex whose set-up failed.
 */
#include "checked_mutex.h"

#include <errno.h>

namespace vx_loc_fw {

CheckedMutexStep init_checked_mutex(pthread_mutex_t* mutex, int* error) {
  pthread_mutexattr_t attr;
  CheckedMutexStep step = kMutexReady;
  int rc = pthread_mutexattr_init(&attr);
  if (rc != 0) {
    *error = rc;
    return kMutexAttrInitFailed;
  }
  if ((rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK)) != 0) {
    step = kMutexSetTypeFailed;
  } else if ((rc = pthread_mutex_init(mutex, &attr)) != 0) {
    step = kMutexInitFailed;
  }
  // Released on each path once made. The mutex does not depend on the attributes afterwards, so a
  // failure here leaves it usable, and it is reported only when no earlier step failed.
  const int destroy_rc = pthread_mutexattr_destroy(&attr);
  if (step == kMutexReady && destroy_rc != 0) {
    step = kMutexAttrDestroyFailed;
    rc = destroy_rc;
  }
  *error = rc;
  return step;
}

CheckedMutex::CheckedMutex() : error(0) { step = init_checked_mutex(&mutex, &error); }

CheckedMutex::~CheckedMutex() {
  if (ready()) pthread_mutex_destroy(&mutex);
}

int CheckedMutex::lock() { return ready() ? pthread_mutex_lock(&mutex) : EINVAL; }

int CheckedMutex::unlock() { return ready() ? pthread_mutex_unlock(&mutex) : EINVAL; }

}  // namespace vx_loc_fw
