/*
 * Stands in for a set of pthread calls and the non-throwing operator new, so that a test can make
 * them report errors without a real shortage or misuse. Arming a fault sets a count and an error
 * code for the current thread, and each replacement consults them through take_fault or its own
 * counter. While the count lasts the caller sees the failure; otherwise the call is forwarded to
 * the next definition in symbol lookup order. The counters are thread-local, so they need no
 * locking.
 */
#include "posix_faults.h"

#include <dlfcn.h>
#include <pthread.h>
#include <stddef.h>
#include <time.h>

#include <new>

namespace {

using test_support::PosixCall;

// Count comes last in the enum, so it equals the number of calls before it, here 14; a new call
// must go in ahead of it.
const int kCalls = static_cast<int>(PosixCall::Count);
thread_local int t_remaining[kCalls];
thread_local int t_error[kCalls];
thread_local int t_failing_news;

// Uses up one armed fault. *error is written only when this returns true, so callers may leave it
// uninitialised. Armed with times 2, the count goes 2, 1, 0: two calls fail and the third reaches
// the real function.
bool take_fault(PosixCall call, int* error) {
  int i = static_cast<int>(call);
  if (t_remaining[i] <= 0) return false;
  --t_remaining[i];
  *error = t_error[i];
  return true;
}

// The condition calls exist in two versions on some targets; the library
// binds the current one, so look that up first.
template <typename Fn>
Fn next_cond_symbol(const char* name) {
  // The versions disagree about what a pthread_cond_t holds, so the condition calls here must all
  // bind the same one.
  void* sym = dlvsym(RTLD_NEXT, name, "GLIBC_2.3.2");
  if (sym == nullptr) sym = dlsym(RTLD_NEXT, name);
  return reinterpret_cast<Fn>(sym);
}

// Plain lookup, so that a sanitizer's interceptor stays in the chain.
template <typename Fn>
Fn next_symbol(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

namespace test_support {

// Arming the same call again replaces its count and error instead of adding to them.
void fail_posix_call(PosixCall call, int error, int times) {
  t_remaining[static_cast<int>(call)] = times;
  t_error[static_cast<int>(call)] = error;
}

void fail_nothrow_new(int times) { t_failing_news = times; }

// Resets the calling thread only. t_error may keep old codes, since they are read only while a
// count is positive.
void clear_posix_faults() {
  for (int i = 0; i < kCalls; ++i) t_remaining[i] = 0;
  t_failing_news = 0;
}

}  // namespace test_support

// C linkage keeps the plain symbol name and default visibility lets it be exported; calls from a
// shared library need both to bind here.
#define EXPORTED extern "C" __attribute__((visibility("default")))

EXPORTED int pthread_condattr_init(pthread_condattr_t* attr) {
  int error;
  if (take_fault(PosixCall::CondattrInit, &error)) return error;
  static auto real = next_symbol<int (*)(pthread_condattr_t*)>("pthread_condattr_init");
  return real(attr);
}

EXPORTED int pthread_condattr_destroy(pthread_condattr_t* attr) {
  static auto real = next_symbol<int (*)(pthread_condattr_t*)>("pthread_condattr_destroy");
  int rc = real(attr);
  int error;
  if (take_fault(PosixCall::CondattrDestroy, &error)) return error;
  return rc;
}

EXPORTED int pthread_cond_init(pthread_cond_t* cond, const pthread_condattr_t* attr) {
  int error;
  if (take_fault(PosixCall::CondInit, &error)) return error;
  static auto real = next_cond_symbol<int (*)(pthread_cond_t*, const pthread_condattr_t*)>("pthread_cond_init");
  return real(cond, attr);
}

EXPORTED int pthread_cond_destroy(pthread_cond_t* cond) {
  int error;
  if (take_fault(PosixCall::CondDestroy, &error)) return error;
  static auto real = next_cond_symbol<int (*)(pthread_cond_t*)>("pthread_cond_destroy");
  return real(cond);
}

EXPORTED int pthread_cond_wait(pthread_cond_t* cond, pthread_mutex_t* mutex) {
  int error;
  if (take_fault(PosixCall::CondWait, &error)) return error;
  static auto real = next_cond_symbol<int (*)(pthread_cond_t*, pthread_mutex_t*)>("pthread_cond_wait");
  return real(cond, mutex);
}

// A fault ignores abstime, so arming ETIMEDOUT gives a timeout without any waiting.
EXPORTED int pthread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex, const struct timespec* abstime) {
  int error;
  if (take_fault(PosixCall::CondTimedwait, &error)) return error;
  static auto real =
      next_cond_symbol<int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*)>("pthread_cond_timedwait");
  return real(cond, mutex, abstime);
}

EXPORTED int pthread_cond_signal(pthread_cond_t* cond) {
  int error;
  if (take_fault(PosixCall::CondSignal, &error)) return error;
  static auto real = next_cond_symbol<int (*)(pthread_cond_t*)>("pthread_cond_signal");
  return real(cond);
}

EXPORTED int pthread_cond_broadcast(pthread_cond_t* cond) {
  int error;
  if (take_fault(PosixCall::CondBroadcast, &error)) return error;
  static auto real = next_cond_symbol<int (*)(pthread_cond_t*)>("pthread_cond_broadcast");
  return real(cond);
}

EXPORTED int pthread_mutex_unlock(pthread_mutex_t* mutex) {
  static auto real = next_symbol<int (*)(pthread_mutex_t*)>("pthread_mutex_unlock");
  // Runs before the fault check, or an injected error would leave the mutex locked and block the
  // next thread that wants it.
  int rc = real(mutex);
  int error;
  if (take_fault(PosixCall::MutexUnlock, &error)) return error;
  return rc;
}

EXPORTED int pthread_attr_init(pthread_attr_t* attr) {
  int error;
  if (take_fault(PosixCall::AttrInit, &error)) return error;
  static auto real = next_symbol<int (*)(pthread_attr_t*)>("pthread_attr_init");
  return real(attr);
}

EXPORTED int pthread_attr_setdetachstate(pthread_attr_t* attr, int state) {
  int error;
  if (take_fault(PosixCall::AttrSetdetachstate, &error)) return error;
  static auto real = next_symbol<int (*)(pthread_attr_t*, int)>("pthread_attr_setdetachstate");
  return real(attr, state);
}

EXPORTED int pthread_attr_destroy(pthread_attr_t* attr) {
  static auto real = next_symbol<int (*)(pthread_attr_t*)>("pthread_attr_destroy");
  int rc = real(attr);
  int error;
  if (take_fault(PosixCall::AttrDestroy, &error)) return error;
  return rc;
}

// On a fault *thread is left unwritten and start never runs.
EXPORTED int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  int error;
  if (take_fault(PosixCall::Create, &error)) return error;
  static auto real =
      next_symbol<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
  return real(thread, attr, start, arg);
}

EXPORTED int pthread_join(pthread_t thread, void** result) {
  int error;
  if (take_fault(PosixCall::Join, &error)) return error;
  static auto real = next_symbol<int (*)(pthread_t, void**)>("pthread_join");
  return real(thread, result);
}

// Forwards to the next definition (the C++ runtime's or a sanitizer's), so
// that every allocation still pairs with the matching delete.
void* operator new(size_t size, const std::nothrow_t& tag) noexcept {
  if (t_failing_news > 0) {
    --t_failing_news;
    return nullptr;
  }
  using NewFn = void* (*)(size_t, const std::nothrow_t&);
  // dlsym needs the mangled name, which encodes size_t as m (unsigned long) on 64-bit targets and
  // as j (unsigned int) on 32-bit ones.
  static NewFn real = next_symbol<NewFn>(sizeof(size_t) == 8 ? "_ZnwmRKSt9nothrow_t" : "_ZnwjRKSt9nothrow_t");
  return real(size, tag);
}
