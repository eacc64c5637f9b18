#include "thread_impl.h"

#include <errno.h>
#include <string.h>

#include "base/posix_failure.h"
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

ThreadImpl::ThreadImpl(const char* tag, Runnable* body, bool owns_body)
    : name(tag != nullptr ? tag : "Thread"), runnable(body), owns_runnable(owns_body), state(kCreated) {
  memset(&thread, 0, sizeof thread);
  if (runnable == nullptr) log_error(name, "ThreadImpl: result: %d", kNoRunnableAtConstruction);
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
  static_cast<Runnable*>(arg)->run();
  return nullptr;
}

int ThreadImpl::launch() {
  int code = 0;
  // A launch in the wrong state reports the errno the caller left.
  int rc = errno;
  if (state != kCreated) {
    code = kLaunchWrongState;
  } else if (runnable == nullptr) {
    // Never start a thread that would call a missing body.
    rc = EINVAL;
    code = kLaunchNoRunnable;
  } else {
    pthread_attr_t attr;
    if ((rc = pthread_attr_init(&attr)) != 0) {
      code = kAttrInitFailed;
    } else if ((rc = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE)) != 0) {
      pthread_attr_destroy(&attr);
      code = kSetDetachFailed;
    } else if ((rc = pthread_create(&thread, &attr, &ThreadImpl::thread_func, runnable)) != 0) {
      pthread_attr_destroy(&attr);
      code = kCreateFailed;
    } else {
      state = kRunning;
      if ((rc = pthread_attr_destroy(&attr)) != 0) code = kAttrDestroyFailed;
    }
  }
  if (code == 0) return 0;
  report_posix_failure(log_error, name, rc, "launch: result: %d, errno: %d, [%s]", code);
  return code;
}

int ThreadImpl::join() {
  int code = 0;
  // A join in the wrong state reports the errno the caller left.
  int rc = errno;
  if (state != kRunning) {
    code = kJoinWrongState;
  } else if ((rc = pthread_join(thread, nullptr)) != 0) {
    code = kJoinFailed;
  } else {
    state = kJoined;
  }
  if (code == 0) return 0;
  report_posix_failure(log_error, name, rc, "join: result: %d, errno: %d, [%s]", code);
  return code;
}

}  // namespace vx_loc_fw
