#include "pthread_faults.h"

#include <dlfcn.h>
#include <pthread.h>

namespace {

const int kCalls = 6;
thread_local int t_remaining[kCalls];
thread_local int t_error[kCalls];

bool take_fault(test_support::PthreadCall call, int* error) {
  int i = static_cast<int>(call);
  if (t_remaining[i] <= 0) return false;
  --t_remaining[i];
  *error = t_error[i];
  return true;
}

template <typename Fn>
Fn next_symbol(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

namespace test_support {

void fail_pthread_call(PthreadCall call, int error, int times) {
  t_remaining[static_cast<int>(call)] = times;
  t_error[static_cast<int>(call)] = error;
}

void clear_pthread_faults() {
  for (int i = 0; i < kCalls; ++i) t_remaining[i] = 0;
}

}  // namespace test_support

using test_support::PthreadCall;

extern "C" __attribute__((visibility("default"))) int pthread_mutex_lock(pthread_mutex_t* mutex) {
  int error;
  if (take_fault(PthreadCall::MutexLock, &error)) return error;
  static auto real = next_symbol<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
  return real(mutex);
}

extern "C" __attribute__((visibility("default"))) int pthread_mutexattr_init(pthread_mutexattr_t* attr) {
  int error;
  if (take_fault(PthreadCall::MutexattrInit, &error)) return error;
  static auto real = next_symbol<int (*)(pthread_mutexattr_t*)>("pthread_mutexattr_init");
  return real(attr);
}

extern "C" __attribute__((visibility("default"))) int pthread_mutexattr_settype(pthread_mutexattr_t* attr,
                                                                               int type) {
  int error;
  if (take_fault(PthreadCall::MutexattrSettype, &error)) return error;
  static auto real = next_symbol<int (*)(pthread_mutexattr_t*, int)>("pthread_mutexattr_settype");
  return real(attr, type);
}

extern "C" __attribute__((visibility("default"))) int pthread_mutex_init(pthread_mutex_t* mutex,
                                                                        const pthread_mutexattr_t* attr) {
  int error;
  if (take_fault(PthreadCall::MutexInit, &error)) return error;
  static auto real = next_symbol<int (*)(pthread_mutex_t*, const pthread_mutexattr_t*)>("pthread_mutex_init");
  return real(mutex, attr);
}

extern "C" __attribute__((visibility("default"))) int pthread_mutexattr_destroy(pthread_mutexattr_t* attr) {
  int error;
  if (take_fault(PthreadCall::MutexattrDestroy, &error)) return error;
  static auto real = next_symbol<int (*)(pthread_mutexattr_t*)>("pthread_mutexattr_destroy");
  return real(attr);
}

extern "C" __attribute__((visibility("default"))) int pthread_mutex_destroy(pthread_mutex_t* mutex) {
  int error;
  if (take_fault(PthreadCall::MutexDestroy, &error)) return error;
  static auto real = next_symbol<int (*)(pthread_mutex_t*)>("pthread_mutex_destroy");
  return real(mutex);
}
