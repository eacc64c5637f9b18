// What code outside the log needs from its standard-output writer: marking a
// thread that must never wait on standard output, and writing the lines that
// wait on behalf of such threads where waiting is allowed.
//
// A thread that others wait for (a modem callback, whose stall would stall
// every pending request, or one that others wait for) lives inside a
// StdoutHandOverOnly: its lines are only handed over. They are written by the
// next thread that writes a line of its own, by a native method before it
// calls into Java and on its way out (write_stdout_backlog), and at the
// latest when the process exits.
#ifndef VX_LOC_FW_LOG_LOG_HAND_OVER_H
#define VX_LOC_FW_LOG_LOG_HAND_OVER_H

#include "base/thread_word.h"

namespace vx_loc_fw {

// Non-zero while the thread's lines are only handed over. A ThreadWord, not
// thread_local: a modem callback thread marks itself on its first call, and
// must not need memory for that. Inline, so that code built without the log
// (a test that compiles a source of its own) still links.
inline ThreadWord stdout_hand_over_only;

// While one lives, the thread never writes standard output itself (unless
// the mark cannot be stored, when it writes as any other thread does).
class StdoutHandOverOnly {
 public:
  StdoutHandOverOnly() : previous(stdout_hand_over_only.get()) { stdout_hand_over_only.set(1); }
  ~StdoutHandOverOnly() { stdout_hand_over_only.set(previous); }
  StdoutHandOverOnly(const StdoutHandOverOnly&) = delete;
  StdoutHandOverOnly& operator=(const StdoutHandOverOnly&) = delete;

 private:
  const uintptr_t previous;
};

// Writes a bounded share of the lines waiting now (none on a marked thread,
// or while another thread is writing: that thread may be stuck in a stalled
// output, and nobody waits for it).
void write_stdout_backlog();

// At its end the thread writes what waits, as a native method does on its
// way out: its caller may wait on the output.
class StdoutBacklogAtExit {
 public:
  StdoutBacklogAtExit() = default;
  ~StdoutBacklogAtExit() { write_stdout_backlog(); }
  StdoutBacklogAtExit(const StdoutBacklogAtExit&) = delete;
  StdoutBacklogAtExit& operator=(const StdoutBacklogAtExit&) = delete;
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_LOG_LOG_HAND_OVER_H
