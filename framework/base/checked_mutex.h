// An error-checking POSIX mutex that reports every failure as the POSIX
// code and writes nothing. The framework's MutexImpl sets its own mutex up
// the same way and logs what fails; the log, which sits below the framework's
// Mutex (that Mutex logs through it), holds a CheckedMutex and writes the
// same lines itself (mutex_texts.h).
//
//   CheckedMutex mutex;
//   if (mutex.lock() == 0) {   // else the POSIX code, e.g. EDEADLK
//     ... guarded work ...
//     mutex.unlock();
//   }
#ifndef VX_LOC_FW_BASE_CHECKED_MUTEX_H
#define VX_LOC_FW_BASE_CHECKED_MUTEX_H

#include <pthread.h>

#include "vx_loc_fw/thread_safety.h"

namespace vx_loc_fw {

// The steps of setting an error-checking mutex up, as the framework counts
// them: 2 the attributes could not be made, 3 their type not set, 4 the
// mutex not made, 5 the attributes not released (the mutex works).
enum CheckedMutexStep : int {
  kMutexReady = 0,
  kMutexAttrInitFailed = 2,
  kMutexSetTypeFailed = 3,
  kMutexInitFailed = 4,
  kMutexAttrDestroyFailed = 5,
};

// Sets *mutex up as an error-checking mutex. Returns the step that failed
// (kMutexReady when none) and puts that call's POSIX code in *error. The mutex
// may be used exactly when the step is kMutexReady or kMutexAttrDestroyFailed.
CheckedMutexStep init_checked_mutex(pthread_mutex_t* mutex, int* error);

class VX_CAPABILITY("mutex") CheckedMutex {
 public:
  // setup_step() and setup_error() tell whether and how the set-up failed.
  CheckedMutex();
  // Destroys the mutex when it was set up; its code is lost, which is why the
  // log never destroys its own.
  ~CheckedMutex();
  CheckedMutex(const CheckedMutex&) = delete;
  CheckedMutex& operator=(const CheckedMutex&) = delete;

  CheckedMutexStep setup_step() const { return step; }
  int setup_error() const { return error; }

  // 0 with the mutex held; otherwise the POSIX code (EDEADLK when this
  // thread holds it already, EINVAL when the set-up failed).
  int lock() VX_TRY_ACQUIRE(0);
  // 0, or the POSIX code (EPERM when this thread does not hold it).
  int unlock() VX_RELEASE();

 private:
  bool ready() const { return step == kMutexReady || step == kMutexAttrDestroyFailed; }

  pthread_mutex_t mutex;
  CheckedMutexStep step;
  int error;
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_BASE_CHECKED_MUTEX_H
