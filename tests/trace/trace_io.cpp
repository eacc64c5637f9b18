/*
 * Stands in for write, pread and pread64 so that tests can slow down, hold or record the I/O on
 * files below one watched directory. A call on any other descriptor goes straight to the next
 * definition of the function. A call on a watched file first passes a gate, whose state is shared
 * under one mutex and condition variable with the functions that hold and release it. The
 * directory must be set before other threads do I/O, since its name is read without the lock.
 */
#include "trace_io.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

std::mutex mutex;
std::condition_variable changed;

std::string watched;  // "dir/", set before the library starts
std::atomic<bool> watching{false};
std::atomic<int> delay_ms{0};
std::atomic<bool> recording{false};
std::vector<uint8_t> recorded;

struct Gate {
  bool writes = false;
  bool reads = false;
  int bound_ms = 0;
  int waiting = 0;
  // Raised at each release. A waiter compares it with the value it saw on arrival, so it gets out
  // even if the gate is closed again before it wakes.
  unsigned long round = 0;
} gate;

// The descriptor's path is read from /proc on each call, as descriptor numbers are reused. A
// failed readlink counts as not watched.
bool is_trace(int fd) {
  if (!watching.load()) return false;
  char link[64], target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  return strncmp(target, watched.c_str(), watched.size()) == 0;
}

void pass_gate(bool write) {
  std::unique_lock<std::mutex> lock(mutex);
  if (!(write ? gate.writes : gate.reads)) return;
  const unsigned long mine = gate.round;
  ++gate.waiting;
  changed.notify_all();
  // When the bound runs out, this waiter opens the gate for all, so a test that forgets to release
  // does not hang.
  if (!changed.wait_for(lock, std::chrono::milliseconds(gate.bound_ms), [mine] { return gate.round != mine; })) {
    gate.writes = gate.reads = false;
    ++gate.round;
    changed.notify_all();
  }
  --gate.waiting;
  changed.notify_all();
}

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

namespace trace_test {

void watch_trace_dir(const std::string& dir) {
  watched = dir + "/";
  watching = true;
}

void set_trace_write_delay_ms(int ms) { delay_ms = ms; }

void hold_trace_io(bool writes, bool reads, int bound_ms) {
  std::lock_guard<std::mutex> lock(mutex);
  gate.writes = writes;
  gate.reads = reads;
  gate.bound_ms = bound_ms;
}

bool trace_io_held() {
  std::lock_guard<std::mutex> lock(mutex);
  return gate.waiting > 0;
}

bool wait_for_held_trace_io() {
  std::unique_lock<std::mutex> lock(mutex);
  return changed.wait_for(lock, std::chrono::seconds(10), [] { return gate.waiting > 0; });
}

void release_trace_io() {
  std::lock_guard<std::mutex> lock(mutex);
  gate.writes = gate.reads = false;
  ++gate.round;
  changed.notify_all();
}

// Switching keeps the bytes recorded so far; nothing here clears them.
void record_trace_writes(bool on) { recording = on; }

std::vector<uint8_t> recorded_trace_writes() {
  std::lock_guard<std::mutex> lock(mutex);
  return recorded;
}

}  // namespace trace_test

extern "C" __attribute__((visibility("default"))) ssize_t write(int fd, const void* bytes, size_t size) {
  using WriteFn = ssize_t (*)(int, const void*, size_t);
  static const WriteFn real = next<WriteFn>("write");
  if (!is_trace(fd)) return real(fd, bytes, size);
  pass_gate(true);
  const int ms = delay_ms.load();
  if (ms > 0) usleep(static_cast<useconds_t>(ms) * 1000);
  // Recorded after the real call and only for the n bytes it took, so a short or failed write
  // leaves no false bytes.
  const ssize_t n = real(fd, bytes, size);
  if (n > 0 && recording.load()) {
    std::lock_guard<std::mutex> lock(mutex);
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    recorded.insert(recorded.end(), p, p + n);
  }
  return n;
}

// The walk reads with pread, which a build with 64-bit file offsets calls
// pread64.
extern "C" __attribute__((visibility("default"))) ssize_t pread64(int fd, void* into, size_t size, off64_t at) {
  using PreadFn = ssize_t (*)(int, void*, size_t, off64_t);
  static const PreadFn real = next<PreadFn>("pread64");
  if (is_trace(fd)) pass_gate(false);
  return real(fd, into, size, at);
}

#if !defined(_FILE_OFFSET_BITS) || _FILE_OFFSET_BITS != 64
// With 64-bit offsets pread already means pread64, and this would define it twice.
extern "C" __attribute__((visibility("default"))) ssize_t pread(int fd, void* into, size_t size, off_t at) {
  using PreadFn = ssize_t (*)(int, void*, size_t, off_t);
  static const PreadFn real = next<PreadFn>("pread");
  if (is_trace(fd)) pass_gate(false);
  return real(fd, into, size, at);
}
#endif
