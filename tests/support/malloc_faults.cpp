/*
 * Stands in for the C allocator: malloc, calloc and realloc ask refuse first and otherwise forward
 * to the C library's internal entry points. The plan is thread-local and disarms itself after one
 * refusal, while the exception count is an atomic shared by all threads.
 */
#include "malloc_faults.h"

#include <dlfcn.h>
#include <errno.h>
#include <stddef.h>

#include <atomic>

// Declared directly because looking them up with dlsym could itself allocate.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);
extern "C" void __libc_free(void* block);

namespace {

thread_local int t_skip;
thread_local bool t_armed;
thread_local int t_refused;
std::atomic<int> g_raised{0};

bool refuse() {
  if (!t_armed) return false;
  // After fail_one_malloc(2), two allocations pass, the third is refused and the fourth passes
  // again.
  if (t_skip > 0) {
    --t_skip;
    return false;
  }
  t_armed = false;
  ++t_refused;
  errno = ENOMEM;
  return true;
}

}  // namespace

namespace test_support {

void fail_one_malloc(int skip) {
  t_skip = skip;
  t_refused = 0;
  t_armed = true;
}

void clear_malloc_faults() { t_armed = false; }
int refused_mallocs() { return t_refused; }
int exceptions_raised() { return g_raised.load(); }

}  // namespace test_support

#define EXPORTED extern "C" __attribute__((visibility("default")))

EXPORTED void* malloc(size_t size) { return refuse() ? nullptr : __libc_malloc(size); }
EXPORTED void* calloc(size_t count, size_t size) { return refuse() ? nullptr : __libc_calloc(count, size); }
EXPORTED void* realloc(void* block, size_t size) {
  // A size of 0 may free the block and return null without being a failure, so it does not touch
  // the plan.
  return size != 0 && refuse() ? nullptr : __libc_realloc(block, size);
}
EXPORTED void free(void* block) { __libc_free(block); }

namespace {
using Throw = void (*)(void*, void*, void (*)(void*));
// Looked up at start, so that raising never needs the loader.
const Throw real_throw = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
}  // namespace

EXPORTED void __cxa_throw(void* object, void* type, void (*destroy)(void*)) {
  g_raised.fetch_add(1);
  real_throw(object, type, destroy);
  __builtin_unreachable();
}
