// Whether a thread about to sleep for another thread's hand-over should first
// watch for it a moment: only when the other thread can run meanwhile, which
// needs a second CPU among those this thread may run on. Pinned to one CPU, a
// watching thread merely delays the thread it waits for.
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
inline bool spinning_may_pay() {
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

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_SYNC_SPIN_POLICY_H
