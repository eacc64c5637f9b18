// The texts of the result codes declared in vx_loc_fw/sync.h, one table a
// function, so a caller can log or show what a code means.
#include "base/code_text.h"
#include "vx_loc_fw/sync.h"

namespace vx_loc_fw {
namespace {

// Mutex::lock; Mutex::unlock.
constexpr CodeText kSyncFnMutexLock[] = {
    {MUTEX_OK, "success"},
    {MUTEX_FAILED, "the lock or unlock failed (already held, not held, or the mutex is not set up)"},
};

// AutoLock::ZeroIfLocked.
constexpr CodeText kSyncFnAutolockZeroIfLocked[] = {
    {AUTOLOCK_LOCKED, "the lock is held"},
    {AUTOLOCK_NOT_LOCKED, "the lock is not held"},
};

// WaitableBase::lock_and_wait.
constexpr CodeText kSyncFnWaitableLockAndWait[] = {
    {WAITABLE_OK, "success"},
    {WAITABLE_WAIT_LOCK_FAILED, "the lock could not be taken"},
    {WAITABLE_WAIT_NO_DEADLINE, "no deadline: the realtime clock could not be read (the lock is released)"},
    {WAITABLE_WAIT_FAILED, "the wait failed (the lock is released)"},
};

// WaitableBase::lock.
constexpr CodeText kSyncFnWaitableLock[] = {
    {WAITABLE_OK, "success"},
    {WAITABLE_LOCK_FAILED, "the lock could not be taken"},
};

// WaitableBase::unlock.
constexpr CodeText kSyncFnWaitableUnlock[] = {
    {WAITABLE_OK, "success"},
    {WAITABLE_UNLOCK_FAILED, "the unlock failed"},
};

// WaitableBase::signal_one_and_then_unlock and signal_all_and_then_unlock.
constexpr CodeText kSyncFnWaitableSignal[] = {
    {WAITABLE_OK, "success"},
    {WAITABLE_SIGNAL_UNLOCK_FAILED, "the unlock after the wake-up failed"},
    {WAITABLE_SIGNAL_FAILED, "the wake-up failed"},
};

// BlockingQueue::push.
constexpr CodeText kSyncFnQueuePush[] = {
    {QUEUE_PUSH_OK, "success"},
    {QUEUE_PUSH_LOCK_FAILED, "the queue's lock could not be taken"},
    {QUEUE_PUSH_CLOSED, "the queue is closed: nothing was added"},
    {QUEUE_PUSH_SIGNAL_FAILED, "the wake-up and unlock after the push failed"},
    {QUEUE_PUSH_NO_MEMORY, "no memory for the element: nothing was added"},
};

// BlockingQueue::close.
constexpr CodeText kSyncFnQueueClose[] = {
    {QUEUE_CLOSE_OK, "success"},
    {QUEUE_CLOSE_LOCK_FAILED, "the queue's lock could not be taken"},
    {QUEUE_CLOSE_SIGNAL_FAILED, "the wake-up and unlock failed (the queue is closed all the same)"},
};

// BlockingQueue::pop with a deadline.
constexpr CodeText kSyncFnQueuePopDeadline[] = {
    {QUEUE_POP_OK, "success (the element is null after a time-out, or when closed and empty)"},
    {QUEUE_POP_NULL_ELEMENT, "the element pointer is null"},
    {QUEUE_POP_DEADLINE_FAILED, "the pop with a time-out failed"},
};

// BlockingQueue::pop with a time-out.
constexpr CodeText kSyncFnQueuePop[] = {
    {QUEUE_POP_OK, "success (the element is null after a time-out, or when closed and empty)"},
    {QUEUE_POP_NULL_ELEMENT, "the element pointer is null"},
    {QUEUE_POP_WAIT_FAILED, "waiting failed"},
    {QUEUE_POP_UNLOCK_FAILED, "the final unlock failed"},
};

// Thread::launch.
constexpr CodeText kSyncFnThreadLaunch[] = {
    {THREAD_LAUNCH_OK, "success"},
    {THREAD_LAUNCH_WRONG_STATE, "already launched (or joined)"},
    {THREAD_LAUNCH_ATTR_INIT_FAILED, "the thread attributes could not be set up"},
    {THREAD_LAUNCH_SET_JOINABLE_FAILED, "the thread attributes could not be made joinable"},
    {THREAD_LAUNCH_CREATE_FAILED, "the thread could not be created (launch may be tried again)"},
    {THREAD_LAUNCH_ATTR_DESTROY_FAILED, "the thread attributes could not be released (the thread runs)"},
    {THREAD_LAUNCH_NO_RUNNABLE, "there is no runnable: no thread was started"},
};

// Thread::join.
constexpr CodeText kSyncFnThreadJoin[] = {
    {THREAD_JOIN_OK, "success"},
    {THREAD_JOIN_NOT_RUNNING, "not running (never launched, or already joined)"},
    {THREAD_JOIN_FAILED, "the join failed"},
};

// Every function of the header, in the order of SyncFunction.
constexpr CodeTable kSyncTables[] = {
    {SYNC_FN_MUTEX_LOCK, kSyncFnMutexLock},
    {SYNC_FN_MUTEX_UNLOCK, kSyncFnMutexLock},
    {SYNC_FN_AUTOLOCK_ZERO_IF_LOCKED, kSyncFnAutolockZeroIfLocked},
    {SYNC_FN_WAITABLE_LOCK_AND_WAIT, kSyncFnWaitableLockAndWait},
    {SYNC_FN_WAITABLE_LOCK, kSyncFnWaitableLock},
    {SYNC_FN_WAITABLE_UNLOCK, kSyncFnWaitableUnlock},
    {SYNC_FN_WAITABLE_SIGNAL, kSyncFnWaitableSignal},
    {SYNC_FN_QUEUE_PUSH, kSyncFnQueuePush},
    {SYNC_FN_QUEUE_CLOSE, kSyncFnQueueClose},
    {SYNC_FN_QUEUE_POP_DEADLINE, kSyncFnQueuePopDeadline},
    {SYNC_FN_QUEUE_POP, kSyncFnQueuePop},
    {SYNC_FN_THREAD_LAUNCH, kSyncFnThreadLaunch},
    {SYNC_FN_THREAD_JOIN, kSyncFnThreadJoin},
};

// The array of tables is a template argument, which its constant static storage allows, so the
// pooled texts are a compile-time constant and a lookup depends on no start-up order. Functions
// with the same codes share a table: lock and unlock both use kSyncFnMutexLock, and waking one or
// all waiters goes under SYNC_FN_WAITABLE_SIGNAL. The two forms of pop have a table each because
// they fail with different codes. A new result code needs a row in its function's table, and a new
// function needs a row in kSyncTables as well.
constexpr auto kSyncTexts = pool_code_texts<kSyncTables>();

}  // namespace

// The function must come with the code because numbers are reused. Take 5: BlockingQueueImpl::push
// returns it when there is no memory, the pop with a time-out when its final unlock failed, and
// ThreadImpl::launch when the thread could not be created. So a caller passes the function whose
// result it holds. For the pop with a deadline that is SYNC_FN_QUEUE_POP_DEADLINE, even though the
// failure began in the other pop. Success has a row in every table too, so a result can be
// described without testing it first.
const char* sync_describe_code(SyncFunction function, int code) { return kSyncTexts.find(function, code); }

}  // namespace vx_loc_fw
