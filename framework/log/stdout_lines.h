// Puts the log's lines on standard output, each whole in one write, without
// making a thread wait for another thread's write.
//
// One thread at a time writes. A thread that arrives while another writes,
// or that is marked hand-over-only (log_hand_over.h), copies its line into a
// fixed backlog under a mutex held only for that copy, and returns. A thread
// that finds nobody writing becomes the writer: it writes at most kShare of
// the lines that were waiting when it arrived, then its own line (behind
// them, or, when more were waiting than its share, into the backlog so that
// the order holds), and stops. It never writes lines that arrived after it,
// so a slow output costs each call a bounded time, and when standard output
// stalls only the writer waits, inside its write. Lines that do not fit the
// backlog are dropped and counted; a line saying how many follows the next
// written share. At exit everything still waiting is written.
#ifndef VX_LOC_FW_LOG_STDOUT_LINES_H
#define VX_LOC_FW_LOG_STDOUT_LINES_H

#include <stddef.h>

#include <atomic>

#include "base/plain_mutex.h"
#include "log_hand_over.h"
#include "vx_loc_fw/thread_safety.h"

namespace vx_loc_fw {

class StdoutLines {
 public:
  enum { kMaxLine = 511, kBacklogSize = 16 * 1024, kShare = 16 };

  constexpr StdoutLines() = default;
  StdoutLines(const StdoutLines&) = delete;
  StdoutLines& operator=(const StdoutLines&) = delete;

  // Writes the length characters of line (at most kMaxLine) and a newline,
  // which is put into line[length].
  void write(char* line, size_t length) VX_EXCLUDES(mutex);
  // Writes at most kShare of the lines waiting now, and flushes standard
  // output: the lines so far must reach it, not stay in its buffer, before
  // a native method calls into Java or returns. Returns at once on a
  // hand-over-only thread and while another thread writes.
  void write_backlog() VX_EXCLUDES(mutex);
  // Writes every line still waiting, unless a thread is writing (it may be
  // stuck for good), and from then on lets every thread write its own lines,
  // since nobody may come by to write them later. For the end of the process.
  void close() VX_EXCLUDES(mutex);
  // Undoes close(), for a log that is set up again.
  void reopen() VX_EXCLUDES(mutex);
  // While off, lines are neither written nor kept: for a process whose
  // standard output goes nowhere.
  void turn_off(bool off) { lines_off.store(off, std::memory_order_relaxed); }

 private:
  // The lines waiting, at most limit, then own_line when it is not null and
  // every line before it was written, then a flush when asked; then gives up
  // writing. Called by the writer only.
  void write_share(size_t limit, char* own_line, size_t own_length, bool flush) VX_EXCLUDES(mutex);
  // Copies the line into the backlog, or counts it dropped when it does not fit.
  void hand_over(const char* line, size_t length) VX_REQUIRES(mutex);
  size_t take(char* line) VX_REQUIRES(mutex);
  void copy_in(const char* bytes, size_t size) VX_REQUIRES(mutex);
  void copy_out(char* bytes, size_t size) VX_REQUIRES(mutex);
  static void put(char* line, size_t length);

  PlainMutex mutex;
  bool writing VX_GUARDED_BY(mutex) = false;
  bool closed VX_GUARDED_BY(mutex) = false;
  size_t start VX_GUARDED_BY(mutex) = 0;  // first byte of the oldest line in backlog
  size_t used VX_GUARDED_BY(mutex) = 0;   // bytes in backlog: per line a 2-byte length, then the text
  size_t lines VX_GUARDED_BY(mutex) = 0;  // lines in backlog
  unsigned dropped VX_GUARDED_BY(mutex) = 0;
  char backlog[kBacklogSize] VX_GUARDED_BY(mutex) = {};
  // Lines wait or were dropped; lets write_backlog() return without the lock
  // in the usual case that nothing waits.
  std::atomic<bool> waiting{false};
  std::atomic<bool> lines_off{false};
  // Lines were written since the last flush. A message does not flush (the
  // cost of a system call each); write_backlog() does.
  std::atomic<bool> unflushed{false};
};

extern StdoutLines stdout_lines;

// The global tag, for the line that counts dropped lines.
const char* current_global_tag();

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_LOG_STDOUT_LINES_H
