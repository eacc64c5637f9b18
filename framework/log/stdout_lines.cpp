// The standard-output line writer: hand-over backlog, bounded shares, drop count (stdout_lines.h).
#include "stdout_lines.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace vx_loc_fw {

// Keeps log lines in a ring of bytes and lets one thread at a time write them through stdio.
// write(), write_backlog() and close() each claim the writing flag under the mutex, fix how many
// waiting lines to take, and leave the output to write_share(), which clears the flag when it is
// done. The helpers that touch the ring rely on their caller holding the mutex.
StdoutLines stdout_lines;

namespace {
const char kDroppedFormat[] = "[%s-LOG_UTIL] standard output was blocked: %u log lines dropped";
}  // namespace

// The caller has checked that size bytes are free. A piece that reaches the end of the ring is
// split: with at = 16380 and size = 10, 4 bytes go to the end and 6 to the front.
void StdoutLines::copy_in(const char* bytes, size_t size) {
  const size_t at = (start + used) % kBacklogSize;
  const size_t first = size < kBacklogSize - at ? size : kBacklogSize - at;
  memcpy(backlog + at, bytes, first);
  memcpy(backlog, bytes + first, size - first);
  used += size;
}

void StdoutLines::copy_out(char* bytes, size_t size) {
  const size_t first = size < kBacklogSize - start ? size : kBacklogSize - start;
  memcpy(bytes, backlog + start, first);
  memcpy(bytes + first, backlog, size - first);
  start = (start + size) % kBacklogSize;
  used -= size;
}

void StdoutLines::hand_over(const char* line, size_t length) {
  const uint16_t size = static_cast<uint16_t>(length);
  // The length prefix counts too: a 100-character line needs 102 free bytes.
  if (kBacklogSize - used < sizeof size + length) {
    ++dropped;
  } else {
    copy_in(reinterpret_cast<const char*>(&size), sizeof size);
    copy_in(line, length);
    ++lines;
  }
  // Set after a drop as well, so that write_backlog() comes by to report the count.
  waiting.store(true, std::memory_order_relaxed);
}

size_t StdoutLines::take(char* line) {
  uint16_t size;
  copy_out(reinterpret_cast<char*>(&size), sizeof size);
  copy_out(line, size);
  --lines;
  return size;
}

// One call for the whole line: stdio's own lock keeps it from mixing with
// other writes to standard output.
void StdoutLines::put(char* line, size_t length) {
  line[length] = '\n';
  fwrite(line, 1, length + 1, stdout);
}

void StdoutLines::write(char* line, size_t length) {
  if (lines_off.load(std::memory_order_relaxed)) return;
  if (length > kMaxLine) length = kMaxLine;
  size_t share;
  {
    PlainLock lock(&mutex);
    if (writing || (stdout_hand_over_only.get() != 0 && !closed)) {
      hand_over(line, length);
      return;
    }
    writing = true;
    share = lines;
    // With 16 lines waiting, this call writes them and then its own. With 17, its own line joins
    // the ring, 16 are written and two stay.
    if (share > static_cast<size_t>(kShare)) {
      // Behind the lines that wait, and written by whoever writes them.
      hand_over(line, length);
      line = nullptr;
      share = kShare;
    }
  }
  write_share(share, line, length, false);
}

void StdoutLines::write_backlog() {
  if (stdout_hand_over_only.get() != 0) return;
  if (!waiting.load(std::memory_order_relaxed) && !unflushed.load(std::memory_order_relaxed)) return;
  size_t share;
  {
    PlainLock lock(&mutex);
    if (writing) return;
    writing = true;
    share = lines < static_cast<size_t>(kShare) ? lines : static_cast<size_t>(kShare);
  }
  write_share(share, nullptr, 0, true);
}

void StdoutLines::close() {
  size_t share;
  {
    PlainLock lock(&mutex);
    closed = true;
    if (writing) return;
    writing = true;
    share = lines;
  }
  write_share(share, nullptr, 0, true);
}

void StdoutLines::reopen() {
  PlainLock lock(&mutex);
  closed = false;
}

// Only the writer takes lines out, so the oldest ones are still those that
// were waiting when it began.
void StdoutLines::write_share(size_t limit, char* own_line, size_t own_length, bool flush) {
  char line[kMaxLine + 1];
  for (size_t i = 0; i < limit; ++i) {
    size_t length;
    {
      // Held for one line's copy only, so other threads can hand lines over while put() blocks.
      PlainLock lock(&mutex);
      length = take(line);
    }
    put(line, length);
  }
  if (own_line != nullptr) put(own_line, own_length);
  unsigned lost;
  {
    PlainLock lock(&mutex);
    // Read and reset under one lock, so a drop during the notice's write counts towards the next
    // notice.
    lost = dropped;
    dropped = 0;
  }
  if (lost != 0) {
    const int length = snprintf(line, sizeof line, kDroppedFormat, current_global_tag(), lost);
    put(line, length > 0 && length < static_cast<int>(sizeof line) ? static_cast<size_t>(length) : sizeof line - 1);
  }
  if (flush) {
    unflushed.store(false, std::memory_order_relaxed);
    fflush(stdout);
  } else if (limit != 0 || own_line != nullptr || lost != 0) {
    unflushed.store(true, std::memory_order_relaxed);
  }
  PlainLock lock(&mutex);
  writing = false;
  // Recomputed in the same locked step that ends writing, so lines handed over meanwhile are not
  // forgotten.
  waiting.store(lines != 0 || dropped != 0, std::memory_order_relaxed);
}

void write_stdout_backlog() { stdout_lines.write_backlog(); }

}  // namespace vx_loc_fw
