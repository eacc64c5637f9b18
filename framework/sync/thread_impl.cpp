#include "sync/thread_impl.h"

#include <errno.h>
#include <string.h>

#include "vx_loc_fw/log.h"

namespace vx_loc_fw {

namespace {
const int kNoRunnableAtConstruction = 2;
const int kLaunchWrongState = 2;
const int kAttrInitFailed = 3;
const int kSetDetachFailed = 4;
const int kCreateFailed = 5;
const int kAttrDestroyFailed = 6;
const int kLaunchNoRunnable = 7;
const int kJoinWrongState = 2;
const int kJoinFailed = 3;
}  // namespace

ThreadImpl::ThreadImpl(const char* name, Runnable* runnable, bool owns_runnable)
    : name(name != nullptr ? name : "Thread"),
      runnable(runnable),
      owns_runnable(owns_runnable),
      state(kCreated) {
  memset(&thread, 0, sizeof thread);
  if (runnable == nullptr) log_error(this->name, "ThreadImpl: result: %d", kNoRunnableAtConstruction);
}

ThreadImpl::~ThreadImpl() {
  if (state == kRunning) {
    // The thread may still use the runnable: leave it, owned or not.
    log_error(name, "~ThreadImpl: thread is probably still running");
    return;
  }
  if (owns_runnable && runnable != nullptr) delete runnable;
  runnable = nullptr;
}

void* ThreadImpl::thread_func(void* arg) {
  ThreadImpl* self = static_cast<ThreadImpl*>(arg);
  self->runnable->run();
  return nullptr;
}

int ThreadImpl::launch() {
  int code = 0;
  // The POSIX thread calls return their error instead of setting errno;
  // store it there so the thread's errno describes the failure it reports.
  if (state != kCreated) {
    code = kLaunchWrongState;
  } else if (runnable == nullptr) {
    // Never start a thread that would call a missing body.
    errno = EINVAL;
    code = kLaunchNoRunnable;
  } else {
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc != 0) {
      errno = rc;
      code = kAttrInitFailed;
    } else if ((rc = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE)) != 0) {
      pthread_attr_destroy(&attr);
      errno = rc;
      code = kSetDetachFailed;
    } else if ((rc = pthread_create(&thread, &attr, &ThreadImpl::thread_func, this)) != 0) {
      pthread_attr_destroy(&attr);
      errno = rc;
      code = kCreateFailed;
    } else {
      state = kRunning;
      if ((rc = pthread_attr_destroy(&attr)) != 0) {
        errno = rc;
        code = kAttrDestroyFailed;
      }
    }
  }
  if (code == 0) return 0;
  int err = errno;
  log_error(name, "launch: result: %d, errno: %d, [%s]", code, err, strerror(err));
  return code;
}

int ThreadImpl::join() {
  int code = 0;
  if (state != kRunning) {
    code = kJoinWrongState;
  } else {
    int rc = pthread_join(thread, nullptr);
    if (rc != 0) {
      errno = rc;
      code = kJoinFailed;
    } else {
      state = kJoined;
    }
  }
  if (code == 0) return 0;
  int err = errno;
  log_error(name, "join: result: %d, errno: %d, [%s]", code, err, strerror(err));
  return code;
}

}  // namespace vx_loc_fw
