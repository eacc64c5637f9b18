#include "log/stdout_lines.h"

#include <sched.h>
#include <stdio.h>
#include <string.h>

#include "log/log_state.h"

namespace vx_loc_fw {

StdoutLines stdout_lines;

namespace {
const char kDroppedFormat[] = "[%s-LOG_UTIL] standard output was blocked: %u log lines dropped";
}  // namespace

void StdoutLines::lock() {
  while (__atomic_exchange_n(&locked, true, __ATOMIC_ACQUIRE)) sched_yield();
}

void StdoutLines::unlock() { __atomic_store_n(&locked, false, __ATOMIC_RELEASE); }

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

bool StdoutLines::hand_over(const char* line, size_t length) {
  const uint16_t size = static_cast<uint16_t>(length);
  if (kBacklogSize - used < sizeof size + length) return false;
  copy_in(reinterpret_cast<const char*>(&size), sizeof size);
  copy_in(line, length);
  return true;
}

size_t StdoutLines::take(char* line) {
  uint16_t size;
  copy_out(reinterpret_cast<char*>(&size), sizeof size);
  copy_out(line, size);
  return size;
}

// One call for the whole line: stdio's own lock keeps it from mixing with
// other writes to standard output.
void StdoutLines::put(char* line, size_t length) {
  line[length] = '\n';
  fwrite(line, 1, length + 1, stdout);
}

void StdoutLines::write(char* line, size_t length) {
  if (length > kMaxLine) length = kMaxLine;
  const bool hand_over_only = t_stdout_hand_over_only;
  lock();
  if (writing || hand_over_only) {
    if (!hand_over(line, length)) ++dropped;
    if (!writing) __atomic_store_n(&waiting, true, __ATOMIC_RELAXED);
    unlock();
    return;
  }
  writing = true;
  __atomic_store_n(&waiting, false, __ATOMIC_RELAXED);
  const size_t earlier = used;
  unlock();
  write_earlier(earlier);
  put(line, length);
  write_handed_over();
}

void StdoutLines::write_backlog() {
  if (!__atomic_load_n(&waiting, __ATOMIC_RELAXED) || t_stdout_hand_over_only) return;
  lock();
  if (writing || !__atomic_load_n(&waiting, __ATOMIC_RELAXED)) {
    unlock();
    return;
  }
  writing = true;
  __atomic_store_n(&waiting, false, __ATOMIC_RELAXED);
  unlock();
  write_handed_over();
}

// Only the writing thread takes lines out, so the oldest bytes are still the
// lines that were there when it began.
void StdoutLines::write_earlier(size_t bytes) {
  char line[kMaxLine + 1];
  while (bytes != 0) {
    lock();
    const size_t length = take(line);
    unlock();
    bytes -= sizeof(uint16_t) + length;
    put(line, length);
  }
}

void StdoutLines::write_handed_over() {
  char line[kMaxLine + 1];
  for (;;) {
    lock();
    if (used != 0) {
      const size_t length = take(line);
      unlock();
      put(line, length);
      continue;
    }
    const unsigned lost = dropped;
    dropped = 0;
    if (lost == 0) {
      writing = false;
      unlock();
      return;
    }
    unlock();
    char tag[kGlobalTagSize];
    global_tag.load(tag);
    const int length = snprintf(line, sizeof line, kDroppedFormat, tag, lost);
    put(line, length > 0 && length < static_cast<int>(sizeof line) ? length : sizeof line - 1);
  }
}

void write_stdout_backlog() { stdout_lines.write_backlog(); }

}  // namespace vx_loc_fw
