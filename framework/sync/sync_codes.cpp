// The texts of the result codes declared in vx_loc_fw/sync.h, one table a
// function, so a caller can log or show what a code means.
#include "base/code_text.h"
#include "vx_loc_fw/sync.h"

namespace vx_loc_fw {
namespace {

// Mutex::lock; Mutex::unlock.
const CodeText kSyncFnMutexLock[] = {
    {MUTEX_OK, "success"},
    {MUTEX_FAILED, "the lock or unlock failed (already held, not held, or the mutex is not set up)"},
};

// AutoLock::ZeroIfLocked.
const CodeText kSyncFnAutolockZeroIfLocked[] = {
    {AUTOLOCK_LOCKED, "the lock is held"},
    {AUTOLOCK_NOT_LOCKED, "the lock is not held"},
};

// WaitableBase::lock_and_wait.
const CodeText kSyncFnWaitableLockAndWait[] = {
    {WAITABLE_OK, "success"},
    {WAITABLE_WAIT_LOCK_FAILED, "the lock could not be taken"},
    {WAITABLE_WAIT_NO_DEADLINE, "no deadline: the realtime clock could not be read (the lock is released)"},
    {WAITABLE_WAIT_FAILED, "the wait failed (the lock is released)"},
};

// WaitableBase::lock.
const CodeText kSyncFnWaitableLock[] = {
    {WAITABLE_OK, "success"},
    {WAITABLE_LOCK_FAILED, "the lock could not be taken"},
};

// WaitableBase::unlock.
const CodeText kSyncFnWaitableUnlock[] = {
    {WAITABLE_OK, "success"},
    {WAITABLE_UNLOCK_FAILED, "the unlock failed"},
};

// WaitableBase::signal_one_and_then_unlock and signal_all_and_then_unlock.
const CodeText kSyncFnWaitableSignal[] = {
    {WAITABLE_OK, "success"},
    {WAITABLE_SIGNAL_UNLOCK_FAILED, "the unlock after the wake-up failed"},
    {WAITABLE_SIGNAL_FAILED, "the wake-up failed"},
};

// BlockingQueue::push.
const CodeText kSyncFnQueuePush[] = {
    {QUEUE_PUSH_OK, "success"},
    {QUEUE_PUSH_LOCK_FAILED, "the queue's lock could not be taken"},
    {QUEUE_PUSH_CLOSED, "the queue is closed: nothing was added"},
    {QUEUE_PUSH_SIGNAL_FAILED, "the wake-up and unlock after the push failed"},
    {QUEUE_PUSH_NO_MEMORY, "no memory for the element: nothing was added"},
};

// BlockingQueue::close.
const CodeText kSyncFnQueueClose[] = {
    {QUEUE_CLOSE_OK, "success"},
    {QUEUE_CLOSE_LOCK_FAILED, "the queue's lock could not be taken"},
    {QUEUE_CLOSE_SIGNAL_FAILED, "the wake-up and unlock failed (the queue is closed all the same)"},
};

// BlockingQueue::pop with a deadline.
const CodeText kSyncFnQueuePopDeadline[] = {
    {QUEUE_POP_OK, "success (the element is null after a time-out, or when closed and empty)"},
    {QUEUE_POP_NULL_ELEMENT, "the element pointer is null"},
    {QUEUE_POP_DEADLINE_FAILED, "the pop with a time-out failed"},
};

// BlockingQueue::pop with a time-out.
const CodeText kSyncFnQueuePop[] = {
    {QUEUE_POP_OK, "success (the element is null after a time-out, or when closed and empty)"},
    {QUEUE_POP_NULL_ELEMENT, "the element pointer is null"},
    {QUEUE_POP_WAIT_FAILED, "waiting failed"},
    {QUEUE_POP_UNLOCK_FAILED, "the final unlock failed"},
};

// Thread::launch.
const CodeText kSyncFnThreadLaunch[] = {
    {THREAD_LAUNCH_OK, "success"},
    {THREAD_LAUNCH_WRONG_STATE, "already launched (or joined)"},
    {THREAD_LAUNCH_ATTR_INIT_FAILED, "the thread attributes could not be set up"},
    {THREAD_LAUNCH_SET_JOINABLE_FAILED, "the thread attributes could not be made joinable"},
    {THREAD_LAUNCH_CREATE_FAILED, "the thread could not be created (launch may be tried again)"},
    {THREAD_LAUNCH_ATTR_DESTROY_FAILED, "the thread attributes could not be released (the thread runs)"},
    {THREAD_LAUNCH_NO_RUNNABLE, "there is no runnable: no thread was started"},
};

// Thread::join.
const CodeText kSyncFnThreadJoin[] = {
    {THREAD_JOIN_OK, "success"},
    {THREAD_JOIN_NOT_RUNNING, "not running (never launched, or already joined)"},
    {THREAD_JOIN_FAILED, "the join failed"},
};

}  // namespace

const char* sync_describe_code(SyncFunction function, int code) {
  switch (function) {
    case SYNC_FN_MUTEX_LOCK:
      return find_text(kSyncFnMutexLock, code);
    case SYNC_FN_MUTEX_UNLOCK:
      return find_text(kSyncFnMutexLock, code);
    case SYNC_FN_AUTOLOCK_ZERO_IF_LOCKED:
      return find_text(kSyncFnAutolockZeroIfLocked, code);
    case SYNC_FN_WAITABLE_LOCK_AND_WAIT:
      return find_text(kSyncFnWaitableLockAndWait, code);
    case SYNC_FN_WAITABLE_LOCK:
      return find_text(kSyncFnWaitableLock, code);
    case SYNC_FN_WAITABLE_UNLOCK:
      return find_text(kSyncFnWaitableUnlock, code);
    case SYNC_FN_WAITABLE_SIGNAL:
      return find_text(kSyncFnWaitableSignal, code);
    case SYNC_FN_QUEUE_PUSH:
      return find_text(kSyncFnQueuePush, code);
    case SYNC_FN_QUEUE_CLOSE:
      return find_text(kSyncFnQueueClose, code);
    case SYNC_FN_QUEUE_POP_DEADLINE:
      return find_text(kSyncFnQueuePopDeadline, code);
    case SYNC_FN_QUEUE_POP:
      return find_text(kSyncFnQueuePop, code);
    case SYNC_FN_THREAD_LAUNCH:
      return find_text(kSyncFnThreadLaunch, code);
    case SYNC_FN_THREAD_JOIN:
      return find_text(kSyncFnThreadJoin, code);
  }
  return "unknown code";
}

}  // namespace vx_loc_fw
