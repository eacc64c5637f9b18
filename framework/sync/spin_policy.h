// Whether a thread about to sleep for another thread's hand-over should first
// watch for it a moment, and the watch itself: only when the other thread can
// run meanwhile, which needs a second CPU among those this thread may run on.
// Pinned to one CPU, a watching thread merely delays the thread it waits for.
// The blocking queue's consumers watch this way; so does the benchmark's
// standard-library queue, which is measured against it with the same policy.
#ifndef VX_LOC_FW_SYNC_SPIN_POLICY_H
#define VX_LOC_FW_SYNC_SPIN_POLICY_H

#include <sched.h>
#include <stdint.h>

#include "base/thread_word.h"

namespace vx_loc_fw {

const int kSpinPolicyRefresh = 256;

// The calls since the last look at the affinity, and its answer, of each
// thread: calls << 1 | answer. A ThreadWord, not thread_local, so that a
// thread's first call needs no memory.
inline ThreadWord spin_policy_state;

// Asks the calling thread's CPU affinity, which costs a system call, once
// every kSpinPolicyRefresh calls on each thread and answers from that in
// between: a thread whose affinity changes is seen right within that many
// calls. When the affinity cannot be read the answer is yes; so it is on a
// thread whose count cannot be stored, which then asks every time.
// Out of line: it is asked only before a watch, which lasts far longer.
__attribute__((noinline)) inline bool spinning_may_pay() {
  const uintptr_t state = spin_policy_state.get();
  uintptr_t calls = state >> 1;
  bool several = (state & 1) != 0;
  if (calls == 0) {
    cpu_set_t allowed;
    several = sched_getaffinity(0, sizeof(allowed), &allowed) != 0 || CPU_COUNT(&allowed) > 1;
  }
  calls = calls + 1 < kSpinPolicyRefresh ? calls + 1 : 0;
  spin_policy_state.set(calls << 1 | (several ? 1 : 0));
  return several;
}

// A few hundred pauses, one to a few microseconds depending on the CPU: long
// enough for a producer on another CPU to hand an element over, short against
// a sleep and a wake-up.
const int kWatchPauses = 200;

inline void pause_cpu() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__arm__) || defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

// Pauses while still_empty() says so, up to kWatchPauses times, when
// spinning_may_pay(); still_empty reads a hint without taking a lock. A
// watch that would end at once does not ask the policy.
template <typename StillEmpty>
inline void watch_while(StillEmpty still_empty) {
  if (!still_empty() || !spinning_may_pay()) return;
  int pauses = 0;
  do {
    pause_cpu();
  } while (++pauses < kWatchPauses && still_empty());
}

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_SYNC_SPIN_POLICY_H
