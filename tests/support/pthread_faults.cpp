/*
 * Defines wrappers for the pthread calls that look up the real function once and hand it to
 * fail_instead or fail_after. These use up a fault armed for that call on the current thread, or
 * else give the real call's result. pthread_create adds a gate: a held thread enters
 * start_when_released and waits there until release_held_thread opens it. The lock calls made in
 * this code go through the same wrappers, so a fault armed earlier on the thread can be spent on
 * them.
 */
#include "pthread_faults.h"

#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

namespace {

using test_support::PthreadCall;

// Count comes last in the enum, so it equals the number of calls and sizes the arrays below. A new
// call has to be added before it.
const int kCalls = static_cast<int>(PthreadCall::Count);
// Starts at zero in each thread, so a new thread has no faults armed, whatever its creator armed.
thread_local int t_remaining[kCalls];
thread_local int t_error[kCalls];

// The gate of hold_next_thread_start: one held thread at a time.
thread_local bool t_hold_next_start;
pthread_mutex_t g_gate_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_gate_opened = PTHREAD_COND_INITIALIZER;
bool g_gate_open = true;

// Carries the real start routine and its argument through the single pointer pthread_create passes
// on. Once creation succeeds, the new thread owns the block.
struct HeldStart {
  void* (*start)(void*);
  void* arg;
};

void* start_when_released(void* held_start) {
  // Copied and freed before the wait, so nothing is left to clean up if the start routine ends in
  // pthread_exit.
  const HeldStart held = *static_cast<HeldStart*>(held_start);
  delete static_cast<HeldStart*>(held_start);
  pthread_mutex_lock(&g_gate_mutex);
  while (!g_gate_open) pthread_cond_wait(&g_gate_opened, &g_gate_mutex);
  pthread_mutex_unlock(&g_gate_mutex);
  return held.start(held.arg);
}

// Writes *error just when it returns true. With times set to 2, two calls take the fault and the
// third goes through.
bool take_fault(PthreadCall call, int* error) {
  int i = static_cast<int>(call);
  if (t_remaining[i] <= 0) return false;
  --t_remaining[i];
  *error = t_error[i];
  return true;
}

// Plain lookup, so that a sanitizer's interceptor stays in the chain.
template <typename Fn>
Fn next_symbol(const char* name) {
  // RTLD_NEXT searches the objects after this one; a default search would find the wrapper itself
  // and recurse.
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// The condition calls exist in two versions on some targets; the library
// binds the current one, so look that up first.
template <typename Fn>
Fn next_cond_symbol(const char* name) {
  // A plain dlsym may return the older version, which treats pthread_cond_t differently. Targets
  // without this version name fall through to the plain lookup.
  void* sym = dlvsym(RTLD_NEXT, name, "GLIBC_2.3.2");
  if (sym == nullptr) sym = dlsym(RTLD_NEXT, name);
  return reinterpret_cast<Fn>(sym);
}

// The armed error instead of the call.
template <typename Fn, typename... Args>
int fail_instead(PthreadCall call, Fn real, Args... args) {
  int error;
  if (take_fault(call, &error)) return error;
  return real(args...);
}

// The call, then the armed error in place of its result: a teardown or
// release that took effect and still reported a failure.
template <typename Fn, typename... Args>
int fail_after(PthreadCall call, Fn real, Args... args) {
  // The real call comes first so that its effect is in place; an armed error then replaces
  // whatever it returned.
  int rc = real(args...);
  int error;
  return take_fault(call, &error) ? error : rc;
}

}  // namespace

namespace test_support {

// Arming again replaces the remaining count rather than adding to it, and a count of 0 disarms the
// call.
void fail_pthread_call(PthreadCall call, int error, int times) {
  t_remaining[static_cast<int>(call)] = times;
  t_error[static_cast<int>(call)] = error;
}

void clear_pthread_faults() {
  for (int i = 0; i < kCalls; ++i) t_remaining[i] = 0;
}

void hold_next_thread_start() {
  pthread_mutex_lock(&g_gate_mutex);
  // Closed before the thread is created, so the new thread cannot slip past. A release that comes
  // after creation but before the thread reaches its wait still works, since the thread checks the
  // flag and not just the signal.
  g_gate_open = false;
  pthread_mutex_unlock(&g_gate_mutex);
  t_hold_next_start = true;
}

// Call this after the thread has been created: the gate stays open from here on, so a thread
// created later under the same hold would run straight through.
void release_held_thread() {
  pthread_mutex_lock(&g_gate_mutex);
  g_gate_open = true;
  pthread_cond_broadcast(&g_gate_opened);
  pthread_mutex_unlock(&g_gate_mutex);
}

}  // namespace test_support

#define EXPORTED extern "C" __attribute__((visibility("default")))

EXPORTED int pthread_mutexattr_init(pthread_mutexattr_t* attr) {
  // A function-local static is set on the first call, with C++ guarding against two threads doing
  // it at once.
  static auto real = next_symbol<int (*)(pthread_mutexattr_t*)>("pthread_mutexattr_init");
  return fail_instead(PthreadCall::MutexattrInit, real, attr);
}

EXPORTED int pthread_mutexattr_settype(pthread_mutexattr_t* attr, int type) {
  static auto real = next_symbol<int (*)(pthread_mutexattr_t*, int)>("pthread_mutexattr_settype");
  return fail_instead(PthreadCall::MutexattrSettype, real, attr, type);
}

EXPORTED int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attr) {
  static auto real = next_symbol<int (*)(pthread_mutex_t*, const pthread_mutexattr_t*)>("pthread_mutex_init");
  return fail_instead(PthreadCall::MutexInit, real, mutex, attr);
}

EXPORTED int pthread_mutexattr_destroy(pthread_mutexattr_t* attr) {
  static auto real = next_symbol<int (*)(pthread_mutexattr_t*)>("pthread_mutexattr_destroy");
  // Unlike the condattr and attr versions, a fault here skips the real destroy.
  return fail_instead(PthreadCall::MutexattrDestroy, real, attr);
}

EXPORTED int pthread_mutex_lock(pthread_mutex_t* mutex) {
  static auto real = next_symbol<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
  // On a fault the mutex has not been taken, so the caller must not unlock it.
  return fail_instead(PthreadCall::MutexLock, real, mutex);
}

EXPORTED int pthread_mutex_unlock(pthread_mutex_t* mutex) {
  static auto real = next_symbol<int (*)(pthread_mutex_t*)>("pthread_mutex_unlock");
  // The mutex is really released before the error is reported; skipping that would leave other
  // threads blocked on it.
  return fail_after(PthreadCall::MutexUnlock, real, mutex);
}

EXPORTED int pthread_mutex_destroy(pthread_mutex_t* mutex) {
  static auto real = next_symbol<int (*)(pthread_mutex_t*)>("pthread_mutex_destroy");
  return fail_instead(PthreadCall::MutexDestroy, real, mutex);
}

EXPORTED int pthread_condattr_init(pthread_condattr_t* attr) {
  static auto real = next_symbol<int (*)(pthread_condattr_t*)>("pthread_condattr_init");
  return fail_instead(PthreadCall::CondattrInit, real, attr);
}

EXPORTED int pthread_condattr_destroy(pthread_condattr_t* attr) {
  static auto real = next_symbol<int (*)(pthread_condattr_t*)>("pthread_condattr_destroy");
  return fail_after(PthreadCall::CondattrDestroy, real, attr);
}

EXPORTED int pthread_cond_init(pthread_cond_t* cond, const pthread_condattr_t* attr) {
  // The condition wrappers all use the versioned lookup, so that init, wait, signal and destroy
  // agree on the layout of the object.
  static auto real = next_cond_symbol<int (*)(pthread_cond_t*, const pthread_condattr_t*)>("pthread_cond_init");
  return fail_instead(PthreadCall::CondInit, real, cond, attr);
}

EXPORTED int pthread_cond_destroy(pthread_cond_t* cond) {
  static auto real = next_cond_symbol<int (*)(pthread_cond_t*)>("pthread_cond_destroy");
  return fail_instead(PthreadCall::CondDestroy, real, cond);
}

EXPORTED int pthread_cond_wait(pthread_cond_t* cond, pthread_mutex_t* mutex) {
  static auto real = next_cond_symbol<int (*)(pthread_cond_t*, pthread_mutex_t*)>("pthread_cond_wait");
  return fail_instead(PthreadCall::CondWait, real, cond, mutex);
}

EXPORTED int pthread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex, const struct timespec* abstime) {
  static auto real =
      next_cond_symbol<int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*)>("pthread_cond_timedwait");
  return fail_instead(PthreadCall::CondTimedwait, real, cond, mutex, abstime);
}

EXPORTED int pthread_cond_signal(pthread_cond_t* cond) {
  static auto real = next_cond_symbol<int (*)(pthread_cond_t*)>("pthread_cond_signal");
  // A fault here wakes no waiter.
  return fail_instead(PthreadCall::CondSignal, real, cond);
}

EXPORTED int pthread_cond_broadcast(pthread_cond_t* cond) {
  static auto real = next_cond_symbol<int (*)(pthread_cond_t*)>("pthread_cond_broadcast");
  return fail_instead(PthreadCall::CondBroadcast, real, cond);
}

EXPORTED int pthread_attr_init(pthread_attr_t* attr) {
  static auto real = next_symbol<int (*)(pthread_attr_t*)>("pthread_attr_init");
  return fail_instead(PthreadCall::AttrInit, real, attr);
}

EXPORTED int pthread_attr_setdetachstate(pthread_attr_t* attr, int state) {
  static auto real = next_symbol<int (*)(pthread_attr_t*, int)>("pthread_attr_setdetachstate");
  return fail_instead(PthreadCall::AttrSetdetachstate, real, attr, state);
}

EXPORTED int pthread_attr_destroy(pthread_attr_t* attr) {
  static auto real = next_symbol<int (*)(pthread_attr_t*)>("pthread_attr_destroy");
  return fail_after(PthreadCall::AttrDestroy, real, attr);
}

EXPORTED int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  static auto real =
      next_symbol<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
  if (!t_hold_next_start) return fail_instead(PthreadCall::Create, real, thread, attr, start, arg);
  // The hold is used up even if creation then fails, so a retry starts an ordinary thread unless
  // the hold is set again.
  t_hold_next_start = false;
  HeldStart* held = new HeldStart{start, arg};
  const int rc = fail_instead(PthreadCall::Create, real, thread, attr, &start_when_released, held);
  // On failure start_when_released did not run, so the block is still owned here. After success it
  // must not be touched, as the new thread may have freed it already.
  if (rc != 0) delete held;
  return rc;
}

EXPORTED int pthread_join(pthread_t thread, void** result) {
  static auto real = next_symbol<int (*)(pthread_t, void**)>("pthread_join");
  // A fault leaves *result unwritten, and another join is needed to reclaim the thread.
  return fail_instead(PthreadCall::Join, real, thread, result);
}
