// Puts the log's lines on standard output, each whole in one write, without
// making a thread wait for another thread's write.
//
// The thread that arrives while no line is being written writes its own line
// and then every line handed over meanwhile, in the order they came; a thread
// that arrives during a write hands its line over and returns at once. When
// standard output stalls (a full pipe nobody reads), only the writing thread
// waits, inside its write. The lines handed over meanwhile wait in a fixed
// buffer; once it is full, further lines are dropped and counted, and a line
// saying how many follows when the output moves again. The log's own records
// in the Android log are not affected.
#ifndef VX_LOC_FW_LOG_STDOUT_LINES_H
#define VX_LOC_FW_LOG_STDOUT_LINES_H

#include <stddef.h>
#include <stdint.h>

namespace vx_loc_fw {

class StdoutLines {
 public:
  enum { kMaxLine = 511, kBacklogSize = 16 * 1024 };

  constexpr StdoutLines() : locked(false), writing(false), start(0), used(0), dropped(0), backlog{} {}
  StdoutLines(const StdoutLines&) = delete;
  StdoutLines& operator=(const StdoutLines&) = delete;

  // Writes the length characters of line (at most kMaxLine) and a newline,
  // which is put into line[length].
  void write(char* line, size_t length);

 private:
  void lock();
  void unlock();
  // Called with the lock held: the backlog as a ring of bytes.
  bool hand_over(const char* line, size_t length);
  size_t take(char* line);
  void copy_in(const char* bytes, size_t size);
  void copy_out(char* bytes, size_t size);
  // Writes the lines handed over until none is left, then gives up writing.
  void write_handed_over();
  static void put(char* line, size_t length);

  bool locked;     // guards the members below; held only to copy a line
  bool writing;    // a thread is writing; while false the backlog is empty
  size_t start;    // first byte of the oldest line in backlog
  size_t used;     // bytes in backlog: per line a 2-byte length, then the text
  unsigned dropped;
  char backlog[kBacklogSize];
};

extern StdoutLines stdout_lines;

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_LOG_STDOUT_LINES_H
