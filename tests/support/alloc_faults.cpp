#include "alloc_faults.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <atomic>
#include <new>

namespace {

thread_local int t_skip;
thread_local int t_failures;  // kEveryAllocation: no end
thread_local int t_refused;

const int kMaxRecorded = 64;
thread_local bool t_recording;
thread_local size_t t_sizes[kMaxRecorded];
thread_local int t_size_count;

std::atomic<long> g_made{0};
std::atomic<long> g_live{0};

// The C++ runtime builds some forms on others (the array forms call the
// plain ones, the sized delete the unsized one), and those calls land here
// again: only the outermost call of a thread counts and may fail.
thread_local int t_depth;
class Outermost {
 public:
  Outermost() { ++t_depth; }
  ~Outermost() { --t_depth; }
  bool operator()() const { return t_depth == 1; }
};

template <typename Fn>
Fn next_symbol(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

const bool k64 = sizeof(size_t) == 8;

void* made(void* p, const Outermost& outermost) {
  if (p != nullptr && outermost()) {
    ++g_made;
    ++g_live;
  }
  return p;
}

void released(void* p, const Outermost& outermost) {
  if (p != nullptr && outermost()) --g_live;
}

}  // namespace

namespace test_support {

void fail_nothrow_new(int times, int skip) {
  t_skip = skip;
  t_failures = times;
  t_refused = 0;
}

void clear_alloc_faults() {
  t_skip = 0;
  t_failures = 0;
}

bool refuse_allocation() {
  if (t_failures == 0) return false;
  if (t_skip > 0) {
    --t_skip;
    return false;
  }
  if (t_failures > 0) --t_failures;
  ++t_refused;
  return true;
}

int refused_allocations() { return t_refused; }

long allocations_made() { return g_made.load(); }
long live_blocks() { return g_live.load(); }

void start_recording_array_sizes() {
  t_size_count = 0;
  t_recording = true;
}

std::vector<size_t> stop_recording_array_sizes() {
  t_recording = false;
  return std::vector<size_t>(t_sizes, t_sizes + t_size_count);
}

}  // namespace test_support

// The library's own blocks (framework/base/nothrow_new.h): these strong
// definitions take the place of its weak ones, counted and failed like the
// non-throwing operator new.
namespace vx_loc_fw {

void* nothrow_allocate(size_t size) noexcept {
  Outermost outermost;
  if (outermost() && test_support::refuse_allocation()) return nullptr;
  return made(malloc(size), outermost);
}

void nothrow_release(void* block) noexcept {
  Outermost outermost;
  released(block, outermost);
  free(block);
}

}  // namespace vx_loc_fw

void* operator new(size_t size) {
  static auto real = next_symbol<void* (*)(size_t)>(k64 ? "_Znwm" : "_Znwj");
  Outermost outermost;
  return made(real(size), outermost);
}

void* operator new[](size_t size) {
  static auto real = next_symbol<void* (*)(size_t)>(k64 ? "_Znam" : "_Znaj");
  Outermost outermost;
  return made(real(size), outermost);
}

void* operator new(size_t size, const std::nothrow_t& tag) noexcept {
  using Fn = void* (*)(size_t, const std::nothrow_t&);
  static auto real = next_symbol<Fn>(k64 ? "_ZnwmRKSt9nothrow_t" : "_ZnwjRKSt9nothrow_t");
  Outermost outermost;
  if (outermost() && test_support::refuse_allocation()) return nullptr;
  return made(real(size, tag), outermost);
}

void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
  using Fn = void* (*)(size_t, const std::nothrow_t&);
  static auto real = next_symbol<Fn>(k64 ? "_ZnamRKSt9nothrow_t" : "_ZnajRKSt9nothrow_t");
  Outermost outermost;
  if (outermost()) {
    if (test_support::refuse_allocation()) return nullptr;
    if (t_recording && t_size_count < kMaxRecorded) t_sizes[t_size_count++] = size;
  }
  return made(real(size, tag), outermost);
}

void operator delete(void* p) noexcept {
  static auto real = next_symbol<void (*)(void*)>("_ZdlPv");
  Outermost outermost;
  released(p, outermost);
  real(p);
}

void operator delete[](void* p) noexcept {
  static auto real = next_symbol<void (*)(void*)>("_ZdaPv");
  Outermost outermost;
  released(p, outermost);
  real(p);
}

void operator delete(void* p, size_t size) noexcept {
  static auto real = next_symbol<void (*)(void*, size_t)>(k64 ? "_ZdlPvm" : "_ZdlPvj");
  Outermost outermost;
  released(p, outermost);
  real(p, size);
}

void operator delete[](void* p, size_t size) noexcept {
  static auto real = next_symbol<void (*)(void*, size_t)>(k64 ? "_ZdaPvm" : "_ZdaPvj");
  Outermost outermost;
  released(p, outermost);
  real(p, size);
}

void operator delete(void* p, const std::nothrow_t& tag) noexcept {
  static auto real = next_symbol<void (*)(void*, const std::nothrow_t&)>("_ZdlPvRKSt9nothrow_t");
  Outermost outermost;
  released(p, outermost);
  real(p, tag);
}

void operator delete[](void* p, const std::nothrow_t& tag) noexcept {
  static auto real = next_symbol<void (*)(void*, const std::nothrow_t&)>("_ZdaPvRKSt9nothrow_t");
  Outermost outermost;
  released(p, outermost);
  real(p, tag);
}
