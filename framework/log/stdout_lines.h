// Puts the log's lines on standard output, each whole in one write, without
// making a thread wait for another thread's write.
//
// The thread that arrives while no line is being written writes the lines
// waiting in the backlog, then its own, then every line handed over
// meanwhile, in the order they came; a thread that arrives during a write
// hands its line over and returns at once. When standard output stalls (a
// full pipe nobody reads), only the writing thread waits, inside its write.
// The lines handed over meanwhile wait in a fixed buffer; once it is full,
// further lines are dropped and counted, and a line saying how many follows
// when the output moves again. The log's own records in the Android log are
// not affected.
//
// A thread that must never wait on the output (a modem callback, whose stall
// would stall every pending request, or a thread that others wait for)
// marks itself with StdoutHandOverOnly: it hands its lines over even while
// nobody writes. They wait in the backlog until a thread that may wait comes
// by: the next unmarked line, or a native method's caller on its way out
// (StdoutBacklogAtExit). As lines keep the order in which they came, one
// thread's lines stay in order whether it was marked or not.
#ifndef VX_LOC_FW_LOG_STDOUT_LINES_H
#define VX_LOC_FW_LOG_STDOUT_LINES_H

#include <stddef.h>
#include <stdint.h>

namespace vx_loc_fw {

class StdoutLines {
 public:
  enum { kMaxLine = 511, kBacklogSize = 16 * 1024 };

  constexpr StdoutLines()
      : locked(false), writing(false), waiting(false), start(0), used(0), dropped(0), backlog{} {}
  StdoutLines(const StdoutLines&) = delete;
  StdoutLines& operator=(const StdoutLines&) = delete;

  // Writes the length characters of line (at most kMaxLine) and a newline,
  // which is put into line[length].
  void write(char* line, size_t length);
  // Writes the lines handed over while nobody was writing. Returns at once
  // when there are none, when a thread is writing (it writes them) or when
  // the calling thread hands over only.
  void write_backlog();

 private:
  void lock();
  void unlock();
  // Called with the lock held: the backlog as a ring of bytes.
  bool hand_over(const char* line, size_t length);
  size_t take(char* line);
  void copy_in(const char* bytes, size_t size);
  void copy_out(char* bytes, size_t size);
  // Writes the oldest lines handed over, bytes of the backlog in all.
  void write_earlier(size_t bytes);
  // Writes the lines handed over until none is left, then gives up writing.
  void write_handed_over();
  static void put(char* line, size_t length);

  bool locked;     // guards the members below; held only to copy a line
  bool writing;    // a thread is writing
  // Atomic accesses: nobody is writing and lines wait in the backlog (or
  // were dropped from it); while both are false the backlog is empty.
  bool waiting;
  size_t start;    // first byte of the oldest line in backlog
  size_t used;     // bytes in backlog: per line a 2-byte length, then the text
  unsigned dropped;
  char backlog[kBacklogSize];
};

extern StdoutLines stdout_lines;

// Set while the thread's lines are only handed over. Inline, so that code
// built without the log (a test that compiles a source of its own) still
// links.
inline thread_local bool t_stdout_hand_over_only = false;

// While one lives, the thread never writes standard output itself.
class StdoutHandOverOnly {
 public:
  StdoutHandOverOnly() : previous_(t_stdout_hand_over_only) { t_stdout_hand_over_only = true; }
  ~StdoutHandOverOnly() { t_stdout_hand_over_only = previous_; }
  StdoutHandOverOnly(const StdoutHandOverOnly&) = delete;
  StdoutHandOverOnly& operator=(const StdoutHandOverOnly&) = delete;

 private:
  const bool previous_;
};

// stdout_lines.write_backlog(), for code outside the log.
void write_stdout_backlog();

// At its end the thread writes the lines waiting in the backlog, as a native
// method does on its way out: its caller may wait on the output.
class StdoutBacklogAtExit {
 public:
  StdoutBacklogAtExit() = default;
  ~StdoutBacklogAtExit() { write_stdout_backlog(); }
  StdoutBacklogAtExit(const StdoutBacklogAtExit&) = delete;
  StdoutBacklogAtExit& operator=(const StdoutBacklogAtExit&) = delete;
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_LOG_STDOUT_LINES_H
