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

void StdoutLines::take(char* line) {
  uint16_t size;
  copy_out(reinterpret_cast<char*>(&size), sizeof size);
  copy_out(line, size);
  line[size] = '\0';
}

void StdoutLines::write(const char* line, size_t length) {
  lock();
  if (writing) {
    if (!hand_over(line, length < size_t{kMaxLine} ? length : size_t{kMaxLine})) ++dropped;
    unlock();
    return;
  }
  writing = true;
  unlock();
  puts(line);
  write_handed_over();
}

void StdoutLines::write_handed_over() {
  char line[kMaxLine + 1];
  for (;;) {
    lock();
    if (used != 0) {
      take(line);
      unlock();
      puts(line);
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
    snprintf(line, sizeof line, kDroppedFormat, tag, lost);
    puts(line);
  }
}

}  // namespace vx_loc_fw
