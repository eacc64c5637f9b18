// Synchronisation primitives of the vx_loc_fw framework.
//
// Mutex is a non-recursive, error-checking lock made by Mutex::createInstance;
// AutoLock holds one for the lifetime of a block. Callers test
// AutoLock::ZeroIfLocked() before touching guarded data:
//
//   vx_loc_fw::AutoLock lock(mutex, "Cache");
//   if (lock.ZeroIfLocked() != 0) return 3;
//   ... guarded work ...
//
// Every failure is written to the log under the object's name.
#ifndef VX_LOC_FW_SYNC_H
#define VX_LOC_FW_SYNC_H

#include <pthread.h>

#pragma GCC visibility push(default)

namespace vx_loc_fw {

class Mutex {
 public:
  // Returns null when memory is exhausted. A null name logs as "Mutex";
  // verbose writes a trace line for every lock and unlock.
  static Mutex* createInstance(const char* name, bool verbose);

  virtual ~Mutex() = 0;
  // 0 when the caller now holds the mutex, 1 on failure (for example when
  // the caller already holds it: the mutex never deadlocks on itself).
  virtual int lock() = 0;
  // 0 when released, 1 on failure (for example the caller does not hold it).
  virtual int unlock() = 0;
};

// The POSIX implementation; embeddable in other framework objects.
class MutexImpl : public Mutex {
 public:
  MutexImpl(const char* name, bool verbose);
  ~MutexImpl() override;
  int lock() override;
  int unlock() override;

  MutexImpl(const MutexImpl&) = delete;
  MutexImpl& operator=(const MutexImpl&) = delete;

 private:
  const char* name;
  bool verbose;
  // False when the POSIX set-up failed: the object then refuses to lock and
  // never touches the uninitialised mutex.
  bool ready;
  pthread_mutex_t mutex;
};

class AutoLock {
 public:
  // mutex may be null (reported and refused); name defaults to "AutoLock".
  AutoLock(Mutex* mutex, const char* name);
  ~AutoLock();
  // 0 while the lock is held, 1 otherwise.
  int ZeroIfLocked() const { return locked ? 0 : 1; }

  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;

 private:
  Mutex* mutex;
  const char* name;
  bool locked;
};

}  // namespace vx_loc_fw

#pragma GCC visibility pop

#endif  // VX_LOC_FW_SYNC_H
