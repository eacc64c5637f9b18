// A pthread mutex that needs no set-up and is never destroyed, for state that
// threads of other libraries may touch at any time, even during exit. Unlike
// the framework's Mutex it never logs, so the log itself can use it.
#ifndef VX_LOC_FW_BASE_PLAIN_MUTEX_H
#define VX_LOC_FW_BASE_PLAIN_MUTEX_H

#include <pthread.h>

#include "vx_loc_fw/thread_safety.h"

namespace vx_loc_fw {

class VX_CAPABILITY("mutex") PlainMutex {
 public:
  constexpr PlainMutex() = default;
  PlainMutex(const PlainMutex&) = delete;
  PlainMutex& operator=(const PlainMutex&) = delete;

  // A default mutex fails only on misuse (locking it twice on one thread),
  // which the analysis rules out.
  void lock() VX_ACQUIRE() { pthread_mutex_lock(&mutex); }
  void unlock() VX_RELEASE() { pthread_mutex_unlock(&mutex); }
  // Waits on cond, which only this mutex guards; held again on return.
  void wait(pthread_cond_t* cond) VX_REQUIRES(this) { pthread_cond_wait(cond, &mutex); }

 private:
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
};

class VX_SCOPED_CAPABILITY PlainLock {
 public:
  explicit PlainLock(PlainMutex* mutex) VX_ACQUIRE(mutex) : held(mutex) { held->lock(); }
  ~PlainLock() VX_RELEASE() { held->unlock(); }
  PlainLock(const PlainLock&) = delete;
  PlainLock& operator=(const PlainLock&) = delete;

 private:
  PlainMutex* const held;
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_BASE_PLAIN_MUTEX_H
