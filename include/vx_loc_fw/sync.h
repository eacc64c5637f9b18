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
// Every failure is written to the log under the object's name. The classes
// carry Clang's thread-safety attributes (vx_loc_fw/thread_safety.h): a lock
// that can fail counts as held only where its result was tested.
#ifndef VX_LOC_FW_SYNC_H
#define VX_LOC_FW_SYNC_H

#include <pthread.h>
#include <time.h>

#include "vx_loc_fw/export.h"
#include "vx_loc_fw/thread_safety.h"
#include "vx_loc_fw/timestamp.h"

VX_LOC_FW_EXPORTS_BEGIN

namespace vx_loc_fw {

class VX_CAPABILITY("mutex") Mutex {
 public:
  // Returns null when memory is exhausted. A null name logs as "Mutex";
  // verbose writes a trace line for every lock and unlock.
  static Mutex* createInstance(const char* name, bool verbose);

  virtual ~Mutex() = 0;
  // 0 when the caller now holds the mutex, 1 on failure (for example when
  // the caller already holds it: the mutex never deadlocks on itself).
  virtual int lock() VX_TRY_ACQUIRE(0) = 0;
  // 0 when released, 1 on failure (for example the caller does not hold it).
  virtual int unlock() VX_RELEASE() = 0;
};

// The POSIX implementation; embeddable in other framework objects.
class MutexImpl : public Mutex {
 public:
  MutexImpl(const char* name, bool verbose);
  ~MutexImpl() override;
  int lock() VX_TRY_ACQUIRE(0) override;
  int unlock() VX_RELEASE() override;

  MutexImpl(const MutexImpl&) = delete;
  MutexImpl& operator=(const MutexImpl&) = delete;

 private:
  // The bodies of lock() and unlock(), for the framework's own waitables.
  VX_LOC_FW_HIDDEN inline int lock_inline() VX_TRY_ACQUIRE(0);
  VX_LOC_FW_HIDDEN inline int unlock_inline() VX_RELEASE();

  const char* name;
  bool verbose;
  // False when the POSIX set-up failed: the object then refuses to lock and
  // never touches the uninitialised mutex.
  bool ready;
  pthread_mutex_t mutex;

  // Waits on its condition with the POSIX mutex inside.
  friend class WaitableBase;
};

class VX_SCOPED_CAPABILITY AutoLock {
 public:
  // mutex may be null (reported and refused); name defaults to "AutoLock".
  AutoLock(Mutex* mutex, const char* name) VX_EXCLUDES(mutex);
  ~AutoLock() VX_RELEASE();
  // 0 while the lock is held, 1 otherwise. The analysis counts the mutex as
  // held where this said 0; ask once.
  int ZeroIfLocked() const VX_TRY_ACQUIRE(0) { return locked ? 0 : 1; }

  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;

 private:
  Mutex* mutex;
  const char* name;
  bool locked;
};

// The library's own waitable, named here as a friend of WaitableBase only.
class VX_LOC_FW_HIDDEN BlockingQueueImpl;

// Waiting for a change of state.
//
// WaitableBase is the base of objects on which threads wait: one mutex and
// one condition with a fixed protocol. A thread that changes the state calls
// lock(), changes it and ends with signal_one_and_then_unlock() or
// signal_all_and_then_unlock(). A waiting thread calls lock_and_wait(timeout)
// and, when that returns 0, holds the lock, reads or changes the state and
// calls unlock(). The subclass's ZeroIfShouldWaitAgain_locked() says, with
// the lock held, whether the waiter must go on waiting (0) or not.
//
//   if (waitable.lock_and_wait(TimeDiff(false)) == 0) {  // no time-out
//     ... take the state ...
//     waitable.unlock();
//   }
//
// A timeout bounds each single wait, with a fresh deadline on the realtime
// clock after every wake-up; when it passes lock_and_wait still returns 0,
// with the lock held, and the caller sees from its state that nothing came.
// On any failure lock_and_wait returns with the lock not held.
//
// The waitable is itself the lock as the thread-safety analysis sees it: a
// subclass marks its state VX_GUARDED_BY(this).
class VX_CAPABILITY("mutex") WaitableBase {
 public:
  // 0 with the lock held (the predicate released the wait or the time-out
  // passed); 2 the lock could not be taken, 13 no deadline could be formed
  // (the realtime clock could not be read), 15 the wait failed. After 13 and
  // 15 the lock has been released again. A deadline later than the clock can
  // express is clamped to the latest it can: a very long time-out waits.
  virtual int lock_and_wait(const TimeDiff& timeout) VX_TRY_ACQUIRE(0);
  // 0 when released; 3 on failure.
  virtual int unlock() VX_RELEASE();
  virtual ~WaitableBase() = 0;
  // 0 when held for a change of state; 3 on failure.
  virtual int lock() VX_TRY_ACQUIRE(0);
  // Wake one waiter (or every waiter), then release the lock, which the
  // caller holds. 0 on success; 4 the unlock failed; 101 the wake-up failed.
  virtual int signal_one_and_then_unlock() VX_RELEASE();
  virtual int signal_all_and_then_unlock() VX_RELEASE();
  // Called with the lock held: 0 while the waiter must wait (again).
  virtual int ZeroIfShouldWaitAgain_locked() VX_REQUIRES(this) = 0;

  WaitableBase(const WaitableBase&) = delete;
  WaitableBase& operator=(const WaitableBase&) = delete;

 protected:
  // A null name logs as "WaitableBase" (and its mutex as "Mutex"); verbose
  // writes a trace line for every step.
  WaitableBase(const char* name, bool verbose);

 private:
  int signal_and_then_unlock(bool all) VX_RELEASE();

  // The bodies of the operations above, for the library's own final
  // subclass, which takes them without the virtual calls. The signal
  // releases through the virtual unlock() when virtual_unlock is set.
  VX_LOC_FW_HIDDEN inline int lock_inline() VX_TRY_ACQUIRE(0);
  VX_LOC_FW_HIDDEN inline int unlock_inline() VX_RELEASE();
  VX_LOC_FW_HIDDEN inline int lock_and_wait_inline(const TimeDiff& timeout) VX_TRY_ACQUIRE(0);
  VX_LOC_FW_HIDDEN inline int signal_and_then_unlock_inline(bool all, bool virtual_unlock) VX_RELEASE();
  // lock_and_wait from its first wait on, entered with the lock held and
  // the predicate at 0. 0 when the wait is over, 13 or 15 (the wait's own
  // line written) with the lock still held.
  VX_LOC_FW_HIDDEN int wait_held(const TimeDiff& timeout) VX_REQUIRES(this);
  friend class BlockingQueueImpl;

  pthread_cond_t condition;
  // The lock behind the capability this object is.
  MutexImpl mutex;
  const char* name;
  bool verbose;
  // False when the condition could not be set up: waits and signals then
  // fail with their codes and the uninitialised condition is never touched.
  bool condition_ready;
};

// An unbounded first-in first-out queue of pointers between threads.
//
// Producers push(); consumers pop() and block until an element arrives, the
// queue is closed or the time-out passes; close() releases every waiting
// consumer for good. The queue never frees what its pointers point to.
//
//   vx_loc_fw::BlockingQueue* queue = vx_loc_fw::BlockingQueue::createInstance("Jobs", false);
//   queue->push(job);                                   // producer
//   void* element; bool closed;
//   queue->pop(&element, vx_loc_fw::TimeDiff(false), &closed);  // consumer
//   // element is null after a time-out, or when closed and empty
//
// Delete the queue only after it was closed and every thread has left it.
class BlockingQueue {
 public:
  // Returns null when memory is exhausted. A null name logs as
  // "BlockingQueue"; verbose traces the queue's lock and condition.
  static BlockingQueue* createInstance(const char* name, bool verbose);

  virtual ~BlockingQueue() = 0;
  // 0 added; 2 lock failed; 3 queue closed, nothing added; 4 the final
  // wake-up-and-unlock failed (reported in place of 3 and 5); 5 no memory
  // for the element, nothing added.
  virtual int push(void* element) = 0;
  // 0 closed and every waiter woken; 2 lock failed; 3 the wake-up-and-unlock
  // failed (the queue is closed all the same). Closing again wakes again.
  virtual int close() = 0;
  // Deprecated form with an absolute deadline on the realtime clock (null:
  // no limit). 0 as below; 2 element is null; 10 the time-out form failed.
  virtual int pop(void** element, const timespec* deadline, bool* closed) = 0;
  // 0: *element is the oldest element, or null after the time-out or when the
  // queue is closed and empty; *closed (when closed is not null) tells
  // whether the queue is closed. An invalid timeout waits without limit.
  // 2 element is null; 4 waiting failed; 5 the final unlock failed.
  virtual int pop(void** element, const TimeDiff& timeout, bool* closed) = 0;
};

// The body of a Thread.
class Runnable {
 public:
  virtual ~Runnable() = 0;
  virtual void run() = 0;
};

// A joinable thread that runs one Runnable once.
//
//   vx_loc_fw::Thread* t = vx_loc_fw::Thread::createInstance("Worker", body, true);
//   if (t != nullptr && t->launch() == 0) t->join();
//   delete t;  // deletes body, which it owns
//
// launch(), join() and deletion are the owner's, one at a time; keep the
// object and its runnable alive until join() has returned. Deleting an object
// whose thread was launched and not joined leaves the runnable alone.
class Thread {
 public:
  // Returns null when memory is exhausted. A null name logs as "Thread"; a
  // null runnable is reported and cannot be launched. With owns_runnable the
  // object deletes the runnable when it is itself deleted.
  static Thread* createInstance(const char* name, Runnable* runnable, bool owns_runnable);

  virtual ~Thread() = 0;
  // 0 started; 2 already launched (or joined); 3, 4 setting up the thread
  // attributes failed; 5 the thread could not be created (launch may be
  // tried again); 6 releasing the attributes failed, the thread runs;
  // 7 there is no runnable, no thread is started.
  virtual int launch() = 0;
  // 0 after the thread has ended; 2 not running (never launched or already
  // joined); 3 the join failed.
  virtual int join() = 0;
};

// ---------------------------------------------------------------------------
// Result codes

// Codes by function, with the values the functions return; 0 is success. sync_describe_code gives
// the text of a code.

// Codes of Mutex::lock and Mutex::unlock.
enum MutexCode : int {
  MUTEX_OK = 0,
  MUTEX_FAILED = 1,
};

// Codes of AutoLock::ZeroIfLocked.
enum AutoLockCode : int {
  AUTOLOCK_LOCKED = 0,
  AUTOLOCK_NOT_LOCKED = 1,
};

// Codes of WaitableBase.
enum WaitableCode : int {
  WAITABLE_OK = 0,
  WAITABLE_WAIT_LOCK_FAILED = 2,
  WAITABLE_LOCK_FAILED = 3,
  WAITABLE_UNLOCK_FAILED = 3,
  WAITABLE_SIGNAL_UNLOCK_FAILED = 4,
  WAITABLE_WAIT_NO_DEADLINE = 13,
  WAITABLE_WAIT_FAILED = 15,
  WAITABLE_SIGNAL_FAILED = 101,
};

// Codes of BlockingQueue::push.
enum QueuePushCode : int {
  QUEUE_PUSH_OK = 0,
  QUEUE_PUSH_LOCK_FAILED = 2,
  QUEUE_PUSH_CLOSED = 3,
  QUEUE_PUSH_SIGNAL_FAILED = 4,
  QUEUE_PUSH_NO_MEMORY = 5,
};

// Codes of BlockingQueue::close.
enum QueueCloseCode : int {
  QUEUE_CLOSE_OK = 0,
  QUEUE_CLOSE_LOCK_FAILED = 2,
  QUEUE_CLOSE_SIGNAL_FAILED = 3,
};

// Codes of the two BlockingQueue::pop.
enum QueuePopCode : int {
  QUEUE_POP_OK = 0,
  QUEUE_POP_NULL_ELEMENT = 2,
  QUEUE_POP_WAIT_FAILED = 4,
  QUEUE_POP_UNLOCK_FAILED = 5,
  QUEUE_POP_DEADLINE_FAILED = 10,
};

// Codes of Thread::launch.
enum ThreadLaunchCode : int {
  THREAD_LAUNCH_OK = 0,
  THREAD_LAUNCH_WRONG_STATE = 2,
  THREAD_LAUNCH_ATTR_INIT_FAILED = 3,
  THREAD_LAUNCH_SET_JOINABLE_FAILED = 4,
  THREAD_LAUNCH_CREATE_FAILED = 5,
  THREAD_LAUNCH_ATTR_DESTROY_FAILED = 6,
  THREAD_LAUNCH_NO_RUNNABLE = 7,
};

// Codes of Thread::join.
enum ThreadJoinCode : int {
  THREAD_JOIN_OK = 0,
  THREAD_JOIN_NOT_RUNNING = 2,
  THREAD_JOIN_FAILED = 3,
};

// The functions whose codes sync_describe_code describes.
enum SyncFunction : int {
  SYNC_FN_MUTEX_LOCK,  // Mutex::lock
  SYNC_FN_MUTEX_UNLOCK,  // Mutex::unlock
  SYNC_FN_AUTOLOCK_ZERO_IF_LOCKED,  // AutoLock::ZeroIfLocked
  SYNC_FN_WAITABLE_LOCK_AND_WAIT,  // WaitableBase::lock_and_wait
  SYNC_FN_WAITABLE_LOCK,  // WaitableBase::lock
  SYNC_FN_WAITABLE_UNLOCK,  // WaitableBase::unlock
  SYNC_FN_WAITABLE_SIGNAL,
  SYNC_FN_QUEUE_PUSH,  // BlockingQueue::push
  SYNC_FN_QUEUE_CLOSE,  // BlockingQueue::close
  SYNC_FN_QUEUE_POP_DEADLINE,  // BlockingQueue::pop with a deadline
  SYNC_FN_QUEUE_POP,  // BlockingQueue::pop with a time-out
  SYNC_FN_THREAD_LAUNCH,  // Thread::launch
  SYNC_FN_THREAD_JOIN,  // Thread::join
};

// The text of a code that function returned: a short lower-case phrase, "success" for 0, and
// "unknown code" for a code the function never returns. The text is static.
const char* sync_describe_code(SyncFunction function, int code);

}  // namespace vx_loc_fw

VX_LOC_FW_EXPORTS_END

#endif  // VX_LOC_FW_SYNC_H
